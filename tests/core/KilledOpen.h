#pragma once

#include "Store/ModelContainer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace purslet {

// Opens `store` in a child process and kills it (SIGKILL) after `delay`: whatever the open was
// doing then (making the store, migrating it) stops as a power loss would stop it. A child that
// ended on its own must have opened the store.
inline void openKilledAfter(const std::filesystem::path& store, std::chrono::microseconds delay) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            (void)ModelContainer::open(store);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the open failed";
}

} // namespace purslet
