// Creating, laying out and painting a dialog of 100 controls: from a binary dialog
// template through the window layer, and the same dialog from plain Qt widgets.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include "mfc/afx.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Times the whole life of a dialog: created, painted once and destroyed in each iteration.
// Template assembles the binary template in memory once, and BM_TemplateDialog creates every
// dialog from that block. BM_QtWidgetsDialog builds its widgets one by one in a grid each time and
// renders them into a pixmap.
constexpr int kRows = 25;  // 4 controls a row: label, edit, check box, button

// A DLGTEMPLATEEX with the 100 controls, written as a resource compiler would.
class Template {
public:
    Template()
    {
        // Each call appends at the end, so the order of these calls is the binary layout itself;
        // moving one shifts every field after it.
        Word(1);
        Word(0xFFFF);
        Dword(0);
        Dword(0);
        Dword(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT | DS_MODALFRAME);
        // The item count must match the loop below: 25 rows of 4 make 100.
        Word(kRows * 4);
        Word(0);
        Word(0);
        Word(400);
        // The height is 410 dialog units; the last row starts at 5 + 24 * 16 = 389 and ends at
        // 403, inside it.
        Word(WORD(kRows * 16 + 10));
        Word(0);
        Word(0);
        String(L"100 controls");
        // These font fields are present because the style has DS_SETFONT; without that flag they
        // would be read as the first item.
        Word(9);
        Word(400);
        Word(0x8600);
        String(L"宋体");
        for (int r = 0; r < kRows; ++r) {
            short y = short(5 + r * 16);
            // Ids run on by four a row: row 3 has 1012 to 1015.
            Item(0x0082, WS_CHILD | WS_VISIBLE, 5, y, 60, 10, 1000 + r * 4, L"姓名 label");
            Item(0x0081, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 70, y, 120, 14, 1001 + r * 4,
                 L"text");
            Item(0x0080, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 200, y, 90, 12, 1002 + r * 4,
                 L"选项 option");
            Item(0x0080, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 300, y, 90, 14, 1003 + r * 4, L"按钮");
        }
        // The bytes are copied into 16-bit words, rounded up so that an odd count still fits: 7
        // bytes take 4 words.
        m_words.assign((m_bytes.size() + 1) / 2, 0);
        std::memcpy(m_words.data(), m_bytes.data(), m_bytes.size());
    }
    // The pointer looks into m_words, so it is good only while this object lives.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void Word(WORD v)
    {
        m_bytes.push_back(BYTE(v));
        m_bytes.push_back(BYTE(v >> 8));
    }
    void Dword(DWORD v)
    {
        Word(WORD(v));
        Word(WORD(v >> 16));
    }
    void String(const wchar_t* s)
    {
        // Only the low 16 bits of each character are kept, which is enough for the texts used
        // here.
        for (; *s; ++s)
            Word(WORD(*s));
        Word(0);
    }
    void Item(WORD atom, DWORD style, short x, short y, short cx, short cy, DWORD id, const wchar_t* text)
    {
        // Each item must start on a four-byte boundary counted from the template's start: at 42
        // bytes, two zeros are added.
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
        Dword(0);
        Dword(0);
        Dword(style);
        Word(WORD(x));
        Word(WORD(y));
        Word(WORD(cx));
        Word(WORD(cy));
        Dword(id);
        // 0xFFFF announces that a class atom follows in place of a class name.
        Word(0xFFFF);
        Word(atom);
        String(text);
        Word(0);
    }
    std::vector<BYTE> m_bytes;
    std::vector<uint16_t> m_words;
};

void BM_TemplateDialog(benchmark::State& state)
{
    Template t;
    for (auto _ : state) {
        HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, nullptr, 0);
        if (!dlg) {
            state.SkipWithError("the dialog was not created");
            return;
        }
        // RDW_UPDATENOW paints before the call returns; otherwise the dialog would be destroyed
        // with its painting still pending.
        RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        DestroyWindow(dlg);
    }
}
BENCHMARK(BM_TemplateDialog)->Unit(benchmark::kMillisecond);

void BM_QtWidgetsDialog(benchmark::State& state)
{
    QFont font(QStringLiteral("宋体"), 9);
    for (auto _ : state) {
        auto* dlg = new QDialog();
        dlg->setWindowTitle(QStringLiteral("100 controls"));
        dlg->setFont(font);
        // The layout belongs to the dialog and hands it every added widget, so the one delete
        // below releases them all.
        auto* grid = new QGridLayout(dlg);
        for (int r = 0; r < kRows; ++r) {
            grid->addWidget(new QLabel(QStringLiteral("姓名 label")), r, 0);
            grid->addWidget(new QLineEdit(QStringLiteral("text")), r, 1);
            grid->addWidget(new QCheckBox(QStringLiteral("选项 option")), r, 2);
            grid->addWidget(new QPushButton(QStringLiteral("按钮")), r, 3);
        }
        dlg->resize(600, kRows * 26 + 20);
        // This lays the grid out at once, without waiting for the event loop, which does not run
        // here.
        grid->activate();
        QPixmap shot = dlg->grab();
        benchmark::DoNotOptimize(shot);
        delete dlg;
    }
}
BENCHMARK(BM_QtWidgetsDialog)->Unit(benchmark::kMillisecond);

} // namespace
