// velmor end to end on an X display against the service double: the capture program's
// stand-in, registered as the capture object, sends "电话：138 0013 8000" under the pointer;
// the floating window appears beside it with 13800138000, and its dial button hands the
// call request to the service layer. The floating window's picture is kept beside the
// build (velmor-float.png).
#include "program_screen.h"

#include <QPixmap>

#include <fstream>

namespace {

using namespace programtest;
namespace xt = vl::mfc::xtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";

class FloatEndToEnd : public ProgramOnX {
protected:
    // Runs a program of the build (not of its bin folder) with the sandbox's variables; its
    // exit status.
    int Run(const std::string& program, const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        std::vector<std::string> env(m_env);
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            bool mine = false;
            for (const std::string& m : m_env)
                mine = mine || v.compare(0, m.find('=') + 1, m, 0, m.find('=') + 1) == 0;
            if (!mine)
                env.push_back(v);
        }
        std::vector<char*> cenv;
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), cenv.data()) != 0)
            return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(FloatEndToEnd, ACapturedNumberIsDialledFromTheFloatingWindow)
{
    const fs::path script = ProgramFolder() / "captures.txt";
    std::ofstream(script) << "1500 0 电话：138 0013 8000\n";
    SetEnv("VELMOR_CAPTURE_SCRIPT=" + script.string());
    SetEnv("VELMOR_CAPTURE_LOG=" + (ProgramFolder() / "capture.log").string());

    Prepare();
    // The stand-in registers itself as the capture object in the sandbox's registry.
    ASSERT_EQ(Run(VELMOR_CAPTURE_PROGRAM, {"/regserver"}), 0);

    // The pointer rests where the number will be "read".
    const int x = 400, y = 300;
    xt::MoveTo(x, y);
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");

    // Room to the right and below: quadrant 1, the window's top-left at (x, y + 15); its
    // body below the number frame is the window's own fill.
    const int left = x, top = y + 15;
    ASSERT_TRUE(WaitForColour(left + 100, top + 34, qRgb(240, 248, 248), 30000))
        << "no floating window\n" << ReadAll(ProgramFolder() / "capture.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const QImage shot = Screen();
    // The identity mark expands the window to show the identity and the two phone labels;
    // expanded, it sits with its top at the point. The strip shows above it while the pointer
    // is over the window.
    xt::MoveTo(left + 22, top + 18);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xt::Button(1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    xt::Button(1, false);
    const int expandedTop = y;
    ASSERT_TRUE(WaitForColour(left + 100, expandedTop + 70, qRgb(240, 248, 248), 5000)) << "the window did not expand";
    xt::MoveTo(left + 100, expandedTop + 18);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(SaveShot(QRect(left - 2, expandedTop - 25, 246 + 4, 100 + 27), "velmor-float.png"));
    EXPECT_FALSE(shot.isNull());

    // 拨打: the dial button to the right of the number.
    xt::MoveTo(left + 175, expandedTop + 18);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    xt::Button(1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    xt::Button(1, false);
    // The dial request reaches the service layer, which hands it to the telephony engine.
    // (In this sandbox the engine does not log in at the double's call-control platform, so
    // the platform's side of the call is not waited for here.)
    EXPECT_TRUE(WaitForLog("[Velmor]DialRequest", 1, 15000)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Screen().save(QString::fromStdString(PngPath("velmor-float-dial.png")), "PNG");

    // The capture program this run started ends with it.
    velmor.End();
}

} // namespace
