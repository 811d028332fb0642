#include "support/child_environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifndef BOOKQUIZ_BINARY
#error "BOOKQUIZ_BINARY must name the program under test"
#endif

namespace e2e {
namespace {

using EnvList = std::vector<std::pair<std::string, std::string>>;

void SetEnv(EnvList& env, const std::string& name, const std::string& value) {
  for (auto& [n, v] : env) {
    if (n == name) {
      v = value;
      return;
    }
  }
  env.emplace_back(name, value);
}

void UnsetEnv(EnvList& env, const std::string& name) {
  env.erase(std::remove_if(env.begin(), env.end(), [&](const auto& e) { return e.first == name; }),
            env.end());
}

}  // namespace

std::vector<std::string> BuildEnvironment(const EnvOverrides& overrides,
                                          const std::optional<std::string>& faketime,
                                          const std::string& clockFile) {
  EnvList env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                 {"HOME", "/tmp"},
                 {"LANG", "C.UTF-8"},
                 {"TERM", "xterm-256color"},
                 {"TZ", "UTC"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LLVM_PROFILE_FILE",
                           "GCOV_PREFIX", "GCOV_PREFIX_STRIP"}) {
    if (const char* value = getenv(name)) SetEnv(env, name, value);
  }
  // A sanitized program under a preload such as libfaketime, given here or
  // by the caller's own command line (where the runner's ASAN_OPTIONS say
  // the run is sanitized):
  // it refuses to start when a preload comes before its runtime, and its
  // allocator, set up before anything else runs, reads the monotonic clock
  // for its first release of memory to the system; the preloaded clock,
  // not yet set up itself, then allocates in turn, and the process can
  // hang on the allocator's own lock (as the program's layout has it).
  // Without those releases nothing there reads a clock.
  if (const char* asan = getenv("ASAN_OPTIONS"); asan != nullptr || faketime) {
    const std::string given = asan != nullptr ? asan : "";
    SetEnv(env, "ASAN_OPTIONS",
           given + (given.empty() ? "" : ":") +
               "verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1");
  }
  if (faketime) {
    auto lib = FaketimeLibrary();
    if (!lib) {
      throw std::runtime_error("a fake clock was asked for but libfaketime is not installed");
    }
    SetEnv(env, "LD_PRELOAD", *lib);
    SetEnv(env, "FAKETIME_DONT_FAKE_MONOTONIC", "1");
    if (clockFile.empty()) {
      SetEnv(env, "FAKETIME", *faketime);
    } else {
      // FAKETIME, when set, would win over the file.
      SetEnv(env, "FAKETIME_TIMESTAMP_FILE", clockFile);
      SetEnv(env, "FAKETIME_NO_CACHE", "1");
    }
  }
  for (const auto& [name, value] : overrides) {
    if (value) {
      SetEnv(env, name, *value);
    } else {
      UnsetEnv(env, name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [n, v] : env) out.push_back(n + "=" + v);
  return out;
}

std::string BookquizPath() { return BOOKQUIZ_BINARY; }

std::optional<std::string> FaketimeLibrary() {
  std::vector<std::string> candidates;
#ifdef BOOKQUIZ_FAKETIME_LIBRARY
  candidates.push_back(BOOKQUIZ_FAKETIME_LIBRARY);
#endif
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
                          "/usr/lib/i386-linux-gnu", "/usr/lib64", "/usr/lib", "/usr/local/lib"}) {
    candidates.push_back(std::string(dir) + "/faketime/libfaketime.so.1");
  }
  for (const auto& path : candidates) {
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return std::nullopt;
}

std::string FrozenClock(int hour, int minute, int second, int hundredths, const std::string& date) {
  char buf[64];
  snprintf(buf, sizeof buf, "%s %02d:%02d:%02d.%02d5", date.c_str(), hour, minute, second,
           hundredths);
  return buf;
}

}  // namespace e2e
