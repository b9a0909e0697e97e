// A folder of the rich edits' pictures written by the tests: the 50 emoticons as small GIFs
// named by their index ("13.gif"), a system-line GIF, a BMP picture and a file that holds no
// picture.
#pragma once

#include "gif_fixture.h"
#include "common/varnex_test_util.h"

#include <string>

namespace vxtest {

struct EmotionFolder {
    Folder folder;
    std::wstring sysTip;
    std::wstring bmp;
    std::wstring notAPicture;

    EmotionFolder()
    {
        for (int i = 0; i < 50; ++i)
            folder.Write(std::to_wstring(i) + L".gif", gif::Make(12, 12, {gif::FrameSpec{0, 0, 12, 12, i % 4}}));
        sysTip = folder.Write(L"systip.gif", gif::Make(10, 10, {gif::FrameSpec{0, 0, 10, 10, 2}}));
        bmp = folder.Save(L"photo.bmp", Solid(20, 16, RGB(0, 160, 0)));
        notAPicture = folder.Write(L"notes.gif", "this is no picture");
    }
    std::wstring Path() const { return folder.dir.path().toStdWString(); }
};

} // namespace vxtest
