// Starting a test's helper program without a shell, for the fixtures' runners.
#pragma once

#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vemo::testing {

// posix_spawnp of argv[0] with the file actions and this process's environment; 0 or the error.
int spawn_program(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions,
                  pid_t& pid);

} // namespace vemo::testing
