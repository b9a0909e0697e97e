// Another program on the test's X display: a connection of its own with a mapped window,
// which takes the keyboard focus away from the program under test (as when the user
// switches application) and can hand it back to one of the program's windows.
#pragma once

#include <xcb/xcb.h>

namespace vl::mfc::test {

class OtherXClient {
public:
    OtherXClient(int x = 500, int y = 400, int width = 120, int height = 90)
    {
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(x), int16_t(y),
                          uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                          nullptr);
        xcb_map_window(m_conn, m_window);
        xcb_flush(m_conn);
    }
    ~OtherXClient()
    {
        if (m_window)
            xcb_destroy_window(m_conn, m_window);
        xcb_disconnect(m_conn);
    }
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    bool Connected() const { return !xcb_connection_has_error(m_conn) && m_window; }
    xcb_window_t Window() const { return m_window; }

    // The other program's window takes the keyboard focus.
    void TakeFocus() { FocusTo(m_window); }
    // The desktop gives the focus to `window` (one of the program's, by its X id).
    void FocusTo(xcb_window_t window)
    {
        xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(m_conn);
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
};

} // namespace vl::mfc::test
