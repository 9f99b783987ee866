// A small configuration for the black-box tests of list and explain: chords everywhere, limited
// to an application, to a site and title, with contexts with and without a default, in a pack.
#pragma once

#include <string>

namespace cli_test {

inline const std::string CHORDS_MAIN =
    "include:\n"                         // 1
    "  - packs/work.yml\n"               // 2
    "chords:\n"                          // 3
    "  - keys: sig\n"                    // 4
    "    text: \"Best,\\n${me}\"\n"      // 5
    "  - keys: sf\n"                     // 6
    "    apps: [Safari]\n"               // 7
    "    text: safari only\n"            // 8
    "  - keys: gh\n"                     // 9
    "    when:\n"                        // 10
    "      - site: github.com/login\n"   // 11
    "      - title: \"*PR*\"\n"          // 12
    "    text: \"${secret:gh}\"\n"       // 13
    "  - keys: mt\n"                     // 14
    "    contexts:\n"                    // 15
    "      - when: {app: Terminal}\n"    // 16
    "        md: \"# T\"\n"              // 17
    "      - default: true\n"            // 18
    "        text: other\n"              // 19
    "  - keys: nd\n"                     // 20
    "    contexts:\n"                    // 21
    "      - when: {app: Mail}\n"        // 22
    "        text: v\n"                  // 23
    "vars:\n"
    "  me: Ann\n";

inline const std::string CHORDS_PACK = "chords:\n  - keys: pk\n    table: \"a|b\"\n";

}  // namespace cli_test
