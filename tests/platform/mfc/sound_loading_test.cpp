// PlaySound maps Qt Multimedia only when a sound is first played: a process of its own, so
// that no earlier sound has loaded it.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/mapped_libraries.h"
#include "mfc_test_util.h"
#include "mfc/desktop.h"

#include <fstream>

TEST(SoundLoading, QtMultimediaIsMappedByTheFirstSoundNotByStopping)
{
    EXPECT_FALSE(vltest::LibraryMapped("libQt6Multimedia"));
    // Stopping when nothing ever played is what a program does at start and at exit.
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, SND_PURGE));
    EXPECT_FALSE(vltest::LibraryMapped("libQt6Multimedia"));
    EXPECT_FALSE(vltest::LibraryMapped("libvlmfcsound"));

    // A silent WAV: 8 kHz, 8-bit mono, four samples.
    QTemporaryDir dir;
    const QString file = dir.filePath("quiet.wav");
    {
        const unsigned char wav[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0,
            0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 128,
            128, 128, 128};
        std::ofstream(file.toStdString(), std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof wav);
    }
    // Whether a device plays it does not matter here, only what it loads.
    PlaySoundW(file.toStdWString().c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
    EXPECT_TRUE(vltest::LibraryMapped("libvlmfcsound"));
    EXPECT_TRUE(vltest::LibraryMapped("libQt6Multimedia"));
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    vl::mfc::test::PumpMessages(100);
}
