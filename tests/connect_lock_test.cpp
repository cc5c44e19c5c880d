// The connect lock is one per process: a program that loads component
// libraries exports it, and the database layer's copies in those libraries
// find it by name rather than using a lock of their own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/db/connect_lock.h"

TEST(ConnectLock, TheProgramExportsTheLockItsDatabaseLayerUses) {
    void* exported = dlsym(RTLD_DEFAULT, "hd_connect_lock");
    ASSERT_NE(exported, nullptr) << "a program linking the automation client exports hd_connect_lock";
    auto* lock = static_cast<std::mutex*>(reinterpret_cast<void* (*)()>(exported)());
    EXPECT_EQ(lock, &platform::db::connect_lock());
    EXPECT_EQ(lock, hd_connect_lock());
}
