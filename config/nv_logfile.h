// nv_logfile: the system's only log, Pelto.log in the install folder. Each
// message is appended as one line ending in CR LF, with no time stamp.
//
// A message never spans lines: line breaks inside it become the two
// characters "\n" and other control characters "\xHH", so that typed text
// (a user name, an error text) cannot forge log lines. The value of any
// "PWD=" or "PASSWORD=" item is written as "***". Each line goes out in one
// write() on a file opened with O_APPEND, so lines of concurrent writers
// (threads or processes) never mix.
#pragma once

#include <span>
#include <string>
#include <string_view>

class nv_logfile {
public:
    // The descriptor of the last file opened for a write (-1 before the
    // first); closed again when of_log returns.
    int ii_filenum = -1;

    // Appends as_msg as one line to Pelto.log in the install folder (read
    // anew), creating the file when missing; without an install folder, to
    // of_getfallbacklogpath(). Not negative when the line was written; -1
    // when the file cannot be opened or written (the message is lost).
    int of_log(std::string_view as_msg);

    // The same for a message of several lines (a database error's code and
    // text): all of them go out in one write, so no other writer's line
    // comes between them.
    int of_loglines(std::span<const std::string_view> as_lines);

    // of_log and of_loglines on the file as_path.
    int of_logto(const std::string& as_path, std::string_view as_msg);
    int of_loglinesto(const std::string& as_path, std::span<const std::string_view> as_lines);

    // Where the log goes when no install folder is set: Pelto.log in
    // "helpdesk-<uid>" under $TMPDIR (or /tmp), a folder of this user's
    // alone, created on first use (mode 0700). "" when that folder cannot be
    // made or is not this user's own folder.
    static std::string of_getfallbacklogpath();

    // Does nothing and returns 1: there is no event log.
    int of_writeeventlog(std::string_view as_msg, int ai_msg_type);

    // The line written for as_msg, CR LF included.
    static std::string of_formatline(std::string_view as_msg);
};
