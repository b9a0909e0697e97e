// Real pointer input on the test's X server through the XTest extension, loaded at run
// time (libXtst), so that grabs and window moves happen as for a user's hand.
#pragma once

#include <cstdlib>
#include <string>

namespace vl::mfc::xtest {

// Empty when input can be faked, else why not.
std::string Unavailable();
void SetUnavailable(const std::string& why);

// The pointer to a screen point; a button pressed or released where it is.
void MoveTo(int x, int y);
void Button(int button, bool down);
void Close();

// A key (by X keysym) pressed or released, as from the keyboard.
void Key(unsigned long keysym, bool down);

// A compositing manager (xcompmgr) on the test's display while the object lives; the test
// waits until it runs (vl::mfc::test::CompositorRunning) before it relies on it.
class Compositor {
public:
    Compositor();
    ~Compositor() { Stop(); }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
    // False when xcompmgr could not be started.
    bool Started() const { return m_pid > 0; }
    void Stop();

private:
    int m_pid = 0;
};

// Where an X display test leaves a picture for a person to look at: the folder
// VELMOR_PNG_DIR names (the build folder under CTest), else the current one.
inline std::string PngPath(const std::string& name)
{
    const char* dir = std::getenv("VELMOR_PNG_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

} // namespace vl::mfc::xtest
