// GIF pictures written by the tests: a 4-colour global table and frames of one colour
// index each, with or without a graphic control extension. The image data is LZW with a
// clear code before every pixel, so every code stays 3 bits wide and any decoder reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest::gif {

struct FrameSpec {
    int x = 0, y = 0, w = 0, h = 0;
    int index = 0;         // colour index filling the frame
    int delay = -1;        // hundredths of a second; -1: no graphic control extension
    int disposal = 0;
    int transparent = -1;  // transparent colour index, -1: none
};

// The table's colours, RGB.
inline const uint8_t kPalette[4][3] = {{255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {255, 255, 0}};

inline void Put16(std::string& s, int v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}

inline std::string ImageData(int pixels, int index)
{
    std::string out;
    out.push_back(char(2));  // LZW minimum code size
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    auto code = [&](int c) {
        acc |= uint32_t(c) << bits;
        bits += 3;
        while (bits >= 8) {
            bytes.push_back(uint8_t(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < pixels; ++i) {
        code(4);  // clear
        code(index);
    }
    code(5);  // end of information
    if (bits > 0)
        bytes.push_back(uint8_t(acc & 0xFF));
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - at);
        out.push_back(char(n));
        out.append(reinterpret_cast<const char*>(bytes.data() + at), n);
    }
    out.push_back(char(0));
    return out;
}

inline std::string Header(int w, int h, const char* version = "89a")
{
    std::string s = "GIF";
    s += version;
    Put16(s, w);
    Put16(s, h);
    s.push_back(char(0x81));  // global table of 4 colours
    s.push_back(char(0));
    s.push_back(char(0));
    for (const auto& c : kPalette)
        s.append(reinterpret_cast<const char*>(c), 3);
    return s;
}

inline std::string ControlExtension(const FrameSpec& f)
{
    std::string s = "\x21\xF9\x04";
    s.push_back(char((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
    Put16(s, f.delay);
    s.push_back(char(f.transparent >= 0 ? f.transparent : 0));
    s.push_back(char(0));
    return s;
}

inline std::string Frame(const FrameSpec& f)
{
    std::string s;
    if (f.delay >= 0)
        s += ControlExtension(f);
    s.push_back(char(0x2C));
    Put16(s, f.x);
    Put16(s, f.y);
    Put16(s, f.w);
    Put16(s, f.h);
    s.push_back(char(0));
    s += ImageData(f.w * f.h, f.index);
    return s;
}

inline std::string Comment(const std::string& text)
{
    std::string s = "\x21\xFE";
    s.push_back(char(text.size()));
    s += text;
    s.push_back(char(0));
    return s;
}

// The looping extension animated pictures carry.
inline std::string Looping()
{
    std::string s = "\x21\xFF\x0B";
    s += "NETSCAPE2.0";
    s += std::string("\x03\x01\x00\x00\x00", 5);
    return s;
}

inline std::string Make(int w, int h, const std::vector<FrameSpec>& frames, const char* version = "89a")
{
    std::string s = Header(w, h, version) + Looping();
    for (const FrameSpec& f : frames)
        s += Frame(f);
    s.push_back(char(0x3B));
    return s;
}

} // namespace vxtest::gif
