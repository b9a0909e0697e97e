#!/usr/bin/env python3
"""The fence checker against small trees, one per fence, each showing what it refuses."""
import contextlib
import importlib.machinery
import io
import os
import subprocess
import sys
import tempfile
import textwrap
import types
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes")
loader = importlib.machinery.SourceFileLoader("check_includes", SCRIPT)
fence = types.ModuleType(loader.name)
fence.__file__ = SCRIPT
loader.exec_module(fence)

# A tree every case starts from: a module with a contract (app, exporting app_i.h), a module
# without one (lib/util), the porting layer and a shared test helper.
BASE = {
    "platform/win/types.h": "",
    "app/CMakeLists.txt": "vl_api(App HEADERS app_i.h)\nadd_library(appcore STATIC app.cpp)\n",
    "app/app_i.h": "",
    "app/inner.h": "",
    "app/app.cpp": '#include "inner.h"\n',
    "lib/util/CMakeLists.txt": "add_library(util STATIC util.cpp)\n",
    "lib/util/util.h": "",
    "lib/util/util.cpp": '#include "util.h"\n',
    "tests/common/helper.h": "",
    "examples/show/main.cpp": '#include "app_i.h"\n',
}


class FenceTest(unittest.TestCase):
    def check(self, files, known=frozenset()):
        """The crossings the checker prints for BASE plus `files`, with `known` allowed."""
        with tempfile.TemporaryDirectory() as root:
            for name, text in {**BASE, **files}.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as fh:
                    fh.write(textwrap.dedent(text))
            subprocess.run(["git", "init", "-q", root], check=True)
            saved, fence.KNOWN_CROSSINGS = fence.KNOWN_CROSSINGS, set(known)
            out = io.StringIO()
            try:
                with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
                    status = fence.main(["--root", root])
            finally:
                fence.KNOWN_CROSSINGS = saved
        lines = out.getvalue().splitlines()
        self.assertEqual(status, 1 if lines else 0, lines)
        return lines

    def test_a_tree_inside_its_fences_passes(self):
        self.assertEqual(self.check({
            "other/CMakeLists.txt": "add_executable(other main.cpp)\n"
                                    "target_include_directories(other PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n",
            "other/main.cpp": '#include "app_i.h"\n#include "win/types.h"\n',
            "tests/lib/util/CMakeLists.txt": "add_executable(util_test t.cpp ${CMAKE_SOURCE_DIR}/lib/util/util.cpp)\n",
            "tests/lib/util/t.cpp": '#include "util.h"\n#include "common/helper.h"\n',
            "app/CMakeLists.txt": BASE["app/CMakeLists.txt"]
                                  + "add_executable(show ${CMAKE_SOURCE_DIR}/examples/show/main.cpp)\n",
        }), [])

    def test_includes(self):
        cases = [
            # (including file, include, expected crossing)
            ("other/a.cpp", "inner.h", '"inner.h" (app/inner.h) is private to app'),
            ("other/b.cpp", "util.h", '"util.h" (lib/util/util.h) is private to lib/util'),
            ("app/c.cpp", "common/helper.h", "is for the tests"),
            ("tests/app/d.cpp", "util.h", "is private to lib/util"),
        ]
        files = {name: f'#include "{include}"\n' for name, include, _ in cases}
        lines = self.check(files)
        self.assertEqual(len(lines), len(cases), lines)
        for (name, _, expected), line in zip(sorted(cases), lines):
            self.assertTrue(line.startswith(name + ":") and expected in line, line)

    def test_painting_includes_nothing_of_the_window_side(self):
        files = {
            # Below the windows: the SDK's headers at the top, and each other.
            "platform/mfc/wingdi.h": "",
            "platform/mfc/gdi_object.h": '#include "mfc/wingdi.h"\n',
            "platform/mfc/image/image_object.h": '#include "mfc/gdi_object.h"\n',
            "platform/mfc/gdi/shapes.cpp": '#include "mfc/gdi_object.h"\n#include "mfc/image/image_object.h"\n',
            # The window side reads painting freely.
            "platform/mfc/core/core.h": '#include "mfc/wingdi.h"\n',
            "platform/mfc/core/paint.cpp": '#include "mfc/core/core.h"\n#include "mfc/gdi_object.h"\n',
            "platform/mfc/ctl/ctl_internal.h": '#include "mfc/image/image_object.h"\n',
            "platform/mfc/menu/menu_core.h": "",
            # Painting reaching up.
            "platform/mfc/gdi/gdi.cpp": '#include "mfc/core/core.h"\n',
            "platform/mfc/image/imagelist.cpp": '#include "mfc/ctl/ctl_internal.h"\n#include "mfc/menu/menu_core.h"\n',
            # The top headers: a window's header may stand on a CDC, not a CDC on a window's.
            "platform/mfc/winuser.h": '#include "mfc/windef.h"\n',
            "platform/mfc/windef.h": "",
            "platform/mfc/window_dc.h": '#include "mfc/dc.h"\n#include "mfc/winuser.h"\n',
            "platform/mfc/dc.h": '#include "mfc/wingdi.h"\n#include "mfc/window_dc.h"\n',
            "platform/mfc/base/object.cpp": '#include "mfc/winuser.h"\n',
        }
        self.assertEqual(self.check(files), sorted([
            'platform/mfc/gdi/gdi.cpp: "mfc/core/core.h" (platform/mfc/core/core.h) is the window side of the '
            "window layer, and painting sits below it",
            'platform/mfc/image/imagelist.cpp: "mfc/ctl/ctl_internal.h" (platform/mfc/ctl/ctl_internal.h) is the '
            "window side of the window layer, and painting sits below it",
            'platform/mfc/image/imagelist.cpp: "mfc/menu/menu_core.h" (platform/mfc/menu/menu_core.h) is the '
            "window side of the window layer, and painting sits below it",
            'platform/mfc/base/object.cpp: "mfc/winuser.h" (platform/mfc/winuser.h) is the '
            "window side of the window layer, and painting sits below it",
            'platform/mfc/dc.h: "mfc/window_dc.h" (platform/mfc/window_dc.h) is the '
            "window side of the window layer, and painting sits below it",
        ]))

    def test_source_lists(self):
        lines = self.check({
            "other/CMakeLists.txt": """\
                add_library(direct STATIC ${CMAKE_SOURCE_DIR}/app/app.cpp)
                set(FROM_UTIL ${CMAKE_SOURCE_DIR}/lib/util/util.cpp)
                target_sources(direct PRIVATE ${FROM_UTIL})
                set(PICKED a.cpp b.cpp)  # the app's files, by a prefix
                list(TRANSFORM PICKED PREPEND ${CMAKE_SOURCE_DIR}/app/)
                target_sources(direct PRIVATE ${PICKED})
                velmor_add_resources(direct ../app/res/app.rc)
                """,
            "app/a.cpp": "", "app/b.cpp": "", "app/res/app.rc": "",
            # A test folder names its own module's sources only.
            "tests/other/CMakeLists.txt": "add_executable(t ${CMAKE_SOURCE_DIR}/lib/util/util.cpp)\n",
        })
        crossed = sorted(line.split(" compiles ")[1].split(",")[0] for line in lines)
        self.assertEqual(crossed, ["app/a.cpp", "app/app.cpp", "app/b.cpp", "app/res/app.rc",
                                   "lib/util/util.cpp", "lib/util/util.cpp"], lines)
        self.assertTrue(any(line.startswith("tests/other/CMakeLists.txt:") for line in lines), lines)

    def test_public_include_paths(self):
        lines = self.check({"other/CMakeLists.txt": """\
            add_library(o STATIC o.cpp)
            target_include_directories(o PUBLIC
              ${CMAKE_CURRENT_SOURCE_DIR}
              ${CMAKE_SOURCE_DIR}
              ${CMAKE_SOURCE_DIR}/platform
              PRIVATE ${CMAKE_SOURCE_DIR}/app)
            target_include_directories(o INTERFACE ${CMAKE_SOURCE_DIR}/lib/util ${CMAKE_BINARY_DIR}/gen)
            """, "other/o.cpp": ""})
        self.assertEqual(len(lines), 3, lines)
        self.assertIn("puts the source root on its PUBLIC include path", lines[0])
        self.assertIn("puts platform, a folder of platform, on its PUBLIC include path", lines[1])
        self.assertIn("puts lib/util, a folder of lib/util, on its INTERFACE include path", lines[2])

    def test_known_crossings_are_allowed_and_a_stale_one_is_reported(self):
        files = {
            "other/CMakeLists.txt": "add_library(o STATIC ${CMAKE_SOURCE_DIR}/app/app.cpp)\n"
                                    "target_include_directories(o PUBLIC ${CMAKE_SOURCE_DIR}/app)\n",
            "other/o.cpp": '#include "inner.h"\n',
        }
        known = {("sources", "other", "app/*.cpp"), ("paths", "other", "app"), ("includes", "other", "app/inner.h")}
        self.assertEqual(self.check(files, known), [])
        lines = self.check(files, known | {("sources", "other", "lib/util/*.cpp")})
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("lib/util/*.cpp", lines[0])
        self.assertIn("matches nothing", lines[0])


if __name__ == "__main__":
    unittest.main()
