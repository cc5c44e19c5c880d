// The client side of the statement time limit. A database server that hangs
// (a paused process, a stalled host) keeps its sockets open and answers
// nothing, so neither the server's own statement_timeout nor TCP ends the
// wait. A watch names the socket of the connection a call waits on; when
// the call outlives its limit, a background thread shuts the socket down,
// the blocked driver call returns "connection lost" and the layer treats the
// connection as lost. Private to the database layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace platform::db {

// Watches one blocking driver call: registered on construction, removed on
// destruction. Nothing is watched when fd is negative or limit is not
// positive. The socket is shut down (never closed) under the watch list's
// lock, and only while the watch is still registered: the owner removes the
// watch before its driver can close the socket, so a socket number reused by
// someone else is never touched.
class StatementWatch {
public:
    StatementWatch(int fd, std::chrono::milliseconds limit);
    ~StatementWatch();
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

    // True when the limit passed and the socket was shut down.
    bool fired() const;

private:
    uint64_t id_ = 0;
};

// The socket of this process whose local end is local_addr:local_port and
// whose peer is peer_addr:peer_port (IPv4 or IPv6 text; an address that does
// not parse is not compared). -1 when there is none, or more than one.
int find_tcp_socket(std::string_view local_addr, int local_port, std::string_view peer_addr, int peer_port);

}  // namespace platform::db
