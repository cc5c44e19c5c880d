// The install's key file: created once, read the same by every reader, and
// refused when it holds no key.
#include "platform/install_secret.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::secret::kSecretBytes;

// Each test works in a folder named after the process id, which is emptied before use, and points
// HD_SECRET_FILE into it; TearDown unsets the variable so later tests do not inherit it.
class InstallSecret : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("hd-secret-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        ::unsetenv("HD_SECRET_FILE");
        fs::remove_all(dir_);
    }
    // Points the secret reader at a file in the test folder and returns its path; the file itself
    // is not created here.
    std::string use(const std::string& name) {
        const std::string path = (dir_ / name).string();
        ::setenv("HD_SECRET_FILE", path.c_str(), 1);
        return path;
    }
    fs::path dir_;
};

TEST_F(InstallSecret, ConcurrentFirstReadersCreateOneKeyAndAllReadIt) {
    const std::string path = use("new.key");
    // Eight threads read at once a secret whose file does not yet exist. All must succeed with the
    // same key, so the file is created once and every other reader reads that same key.
    constexpr int kReaders = 8;
    std::vector<std::array<unsigned char, kSecretBytes>> keys(kReaders);
    std::vector<std::string> errors(kReaders);
    // A vector of char is used instead of vector<bool>, because the packed bits of vector<bool>
    // could not be written safely by several threads at once.
    std::vector<char> ok(kReaders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back([&, i] {
            unsigned char k[kSecretBytes];
            ok[i] = platform::secret::read_install_secret(k, errors[i]);
            // Every vector is sized before any thread starts, so each thread writes only its own
            // slot and nothing reallocates.
            std::memcpy(keys[i].data(), k, kSecretBytes);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kReaders; ++i) {
        ASSERT_TRUE(ok[i]) << errors[i];
        EXPECT_EQ(keys[i], keys[0]);
    }
    // The created key file must be readable and writable by its owner only.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(InstallSecret, KeyFileContents) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // A valid file holds 64 hex digits with an optional line end; 63 or 66 digits, a non-hex
    // character and an empty file are refused. 64 'a' digits decode to bytes of 0xaa, which are
    // checked at both ends of the key.
    const Case cases[] = {
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", false},    // 63 digits
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", false},  // 66 digits
        {"zaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string path = use("given.key");
        { std::ofstream(path, std::ios::trunc) << c.text; }
        unsigned char key[kSecretBytes];
        std::string error;
        EXPECT_EQ(platform::secret::read_install_secret(key, error), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(key[0], 0xaa);
            EXPECT_EQ(key[kSecretBytes - 1], 0xaa);
        } else {
            EXPECT_NE(error.find("does not hold a key"), std::string::npos) << error;
        }
    }
}

TEST_F(InstallSecret, UncreatableFileIsAnError) {
    ::setenv("HD_SECRET_FILE", (dir_ / "missing-folder" / "hd.key").c_str(), 1);
    unsigned char key[kSecretBytes];
    std::string error;
    EXPECT_FALSE(platform::secret::read_install_secret(key, error));
    EXPECT_NE(error.find("cannot create the key file"), std::string::npos) << error;
}

TEST(InstallSecretKeys, EachUseGetsItsOwnKey) {
    unsigned char secret[kSecretBytes] = {1, 2, 3};
    unsigned char a[32], b[32], c[32], again[32];
    // derive_key must give the same output for the same inputs, and a different key when only the
    // label or only the number changes.
    platform::secret::derive_key(a, sizeof a, 1, "hdsessn1", secret);
    platform::secret::derive_key(b, sizeof b, 1, "hdcontxt", secret);
    platform::secret::derive_key(c, sizeof c, 2, "hdcontxt", secret);
    platform::secret::derive_key(again, sizeof again, 1, "hdsessn1", secret);
    EXPECT_EQ(std::memcmp(a, again, sizeof a), 0);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_NE(std::memcmp(b, c, sizeof b), 0);
}

}  // namespace
