// The configurations the benchmark and the self-test drive the daemon with, in place of the
// user's file.
#pragma once

#include <string_view>

namespace main_ {

inline constexpr std::string_view BENCH_CONFIG =
    "super: cmd+alt\n"
    "feedback: on\n"
    "chords:\n"
    "  - keys: kb\n"
    "    text: \"hello, world\"\n"
    "  - keys: kl\n"
    "    text: \"LONG\"\n"
    "  - keys: kp\n"
    "    md: \"**bold** and _it_\"\n";

inline constexpr std::string_view SELFTEST_CONFIG =
    "super: cmd+alt\n"
    "feedback: on\n"
    "chords:\n"
    "  - keys: tt\n"
    "    text: \"hello from quillmar \u2014 \u2713 \u00e9\"\n"
    "  - keys: tn\n"
    "    text: \"a{tab}b\\nc\"\n"
    "  - keys: tp\n"
    "    md: \"**bold** and _it_\"\n";

}  // namespace main_
