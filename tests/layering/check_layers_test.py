#!/usr/bin/env python3
"""The layering check finds each kind of breach in a small tree, and nothing in a sound one."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from check_layers import problems, read_layers  # noqa: E402

# Three layers, lowest first: a header-only base, the crash log as loose files
# of the top folder, and a folder library above both.
LAYERS = (
    "base\tlow/\t\t\n"
    "log\tlog.cpp log.hpp\tbase\tThreads::Threads\n"
    "high\thigh/\tbase log\tnlohmann_json::nlohmann_json\n"
)

SOUND_TREE = {
    "low/text.hpp": "#pragma once\n#include <string>\n",
    "log.hpp": '#pragma once\n#include "low/text.hpp"\n#include <thread>\n',
    "log.cpp": '#include "log.hpp"\n',
    "high/a.hpp": '#pragma once\n#include "low/text.hpp"\n#include <nlohmann/json.hpp>\n',
    "high/a.cpp": '#include "high/a.hpp"\n#include "log.hpp"\n',
}


def changed(files):
    """The sound tree with these files put in or replaced."""
    return {**SOUND_TREE, **files}


class CheckLayersTest(unittest.TestCase):
    def test_a_sound_tree_has_no_problem(self):
        self.assertEqual(problems(read_layers(LAYERS), SOUND_TREE), [])

    def test_each_breach_is_found_and_named(self):
        upward = '#pragma once\n#include "high/a.hpp"\n'
        cases = [
            # (what is wrong, layers, files put in the sound tree, a text the report must hold)
            ("an include from a lower folder to a higher one", LAYERS, {"low/text.hpp": upward},
             'low/text.hpp:2 includes "high/a.hpp" of high, which base does not declare'),
            ("the same, reported as lying above", LAYERS, {"low/text.hpp": upward}, "which lies above base"),
            ("a folder included without being declared", LAYERS.replace("high\thigh/\tbase log", "high\thigh/\tbase"),
             {}, 'high/a.cpp:2 includes "log.hpp" of log, which high does not declare'),
            ("a declared folder of which nothing is included", LAYERS, {"high/a.cpp": '#include "high/a.hpp"\n'},
             "high declares log but includes nothing of it"),
            ("a declared external library that is never included", LAYERS,
             {"high/a.hpp": '#pragma once\n#include "low/text.hpp"\n'},
             "high declares nlohmann_json::nlohmann_json but includes none of its headers"),
            ("an external library included without being declared", LAYERS,
             {"high/a.cpp": '#include "high/a.hpp"\n#include "log.hpp"\n#include <curl/curl.h>\n'},
             "high/a.cpp:3 includes <curl/curl.h> of CURL::libcurl, which high does not declare"),
            ("a library declared before what it uses",
             "high\thigh/\tbase log\tnlohmann_json::nlohmann_json\n"
             "base\tlow/\t\t\nlog\tlog.cpp log.hpp\tbase\tThreads::Threads\n",
             {}, "high uses base, which is declared after it"),
            ("an external library the check cannot see", LAYERS.replace("Threads::Threads", "Threads::Threads magic"),
             {}, "log declares magic, whose headers this check does not know"),
            ("a file of no library", LAYERS, {"stray/x.cpp": "int x;\n"}, "stray/x.cpp belongs to no declared library"),
            ("an include of no file", LAYERS, {"log.cpp": '#include "log.hpp"\n#include "gone.hpp"\n'},
             'log.cpp:2 includes "gone.hpp", which is no file of the source folder'),
            ("a cycle inside one folder", LAYERS,
             {"high/b.hpp": '#pragma once\n#include "high/a.hpp"\n',
              "high/a.hpp": '#pragma once\n#include "low/text.hpp"\n#include "high/b.hpp"\n#include <nlohmann/json.hpp>\n'},
             "include cycle: high/a.hpp -> high/b.hpp -> high/a.hpp"),
            ("a cycle across folders, which is also an upward include", LAYERS,
             {"log.hpp": '#pragma once\n#include "low/text.hpp"\n#include "high/a.hpp"\n#include <thread>\n',
              "high/a.hpp": '#pragma once\n#include "low/text.hpp"\n#include "log.hpp"\n#include <nlohmann/json.hpp>\n'},
             "include cycle: high/a.hpp -> log.hpp -> high/a.hpp"),
        ]
        for what, layers, files, expected in cases:
            with self.subTest(what):
                found = problems(read_layers(layers), changed(files))
                self.assertTrue(any(expected in problem for problem in found), f"{expected!r} not in {found}")

    def test_a_name_beside_the_including_file_is_found_there(self):
        tree = changed({"high/a.cpp": '#include "a.hpp"\n#include "log.hpp"\n'})
        self.assertEqual(problems(read_layers(LAYERS), tree), [])


if __name__ == "__main__":
    unittest.main()
