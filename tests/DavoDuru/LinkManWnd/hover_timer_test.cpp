// The hover card's timer: the card comes once the same contact was seen at two ticks a clock
// second apart, a stranger hides it at once, and an idle tree's ticks never show it.
#include "HoverTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Builds a hover record in organisation 0. Type 2 stands for a contact that may get a card; the
// tests pass type 0 for a stranger and id 0 for nobody.
tagLMHoverInfo Contact(INT id, INT type = 2)
{
    tagLMHoverInfo r;
    r.orgId = 0;
    r.contactId = id;
    r.contactType = type;
    return r;
}

// The clock is compared field by field, so the second must have turned.
void NextSecond()
{
    // Waiting for a different second rather than a larger one also works at the turn of the
    // minute, when 59 is followed by 0. The wait lasts about a second at most.
    SYSTEMTIME start {}, now {};
    GetLocalTime(&start);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        GetLocalTime(&now);
    } while (now.wSecond == start.wSecond);
}

} // namespace

TEST(HoverTimer, ACardComesOnceForAContactRestedOnAcrossTwoTicks)
{
    shell::CHoverTimer hover;
    const tagLMHoverInfo c = Contact(42);
    // OnHover returns true when the card should be hidden, and OnTick returns true when it should
    // be shown.
    EXPECT_FALSE(hover.OnHover(kLMHoverContact, &c));
    EXPECT_FALSE(hover.OnTick()) << "the first tick only notes the contact";
    NextSecond();
    EXPECT_TRUE(hover.OnTick());
    EXPECT_EQ(hover.Record().contactId, 42);
    EXPECT_FALSE(hover.Pending());
    NextSecond();
    EXPECT_FALSE(hover.OnTick()) << "one card per rest";
}

TEST(HoverTimer, StrangersHideAndIdleTicksShowNothing)
{
    shell::CHoverTimer hover;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(hover.OnTick());
    // Two ways of not being a contact: an id with type 0, and id 0 with a valid type. A missing
    // record counts as a third.
    const tagLMHoverInfo stranger = Contact(7, 0), none = Contact(0);
    EXPECT_TRUE(hover.OnHover(kLMHoverContact, &stranger));
    EXPECT_TRUE(hover.OnHover(kLMHoverContact, &none));
    EXPECT_TRUE(hover.OnHover(kLMHoverContact, nullptr));
    EXPECT_FALSE(hover.OnHover(kLMHoverGroup, nullptr)) << "the card's own codes go to the card";
    NextSecond();
    EXPECT_FALSE(hover.OnTick());
    EXPECT_FALSE(hover.Pending());
}

TEST(HoverTimer, MovingToAnotherContactStartsTheWaitAgain)
{
    shell::CHoverTimer hover;
    const tagLMHoverInfo a = Contact(1), b = Contact(2);
    hover.OnHover(kLMHoverContact, &a);
    EXPECT_FALSE(hover.OnTick());
    hover.OnHover(kLMHoverContact, &b);
    NextSecond();
    // The earlier tick noted contact 1, so this one can only note contact 2, although a second has
    // passed. The next tick finds 2 again and shows the card.
    EXPECT_FALSE(hover.OnTick()) << "b was not yet seen at a tick";
    NextSecond();
    EXPECT_TRUE(hover.OnTick());
    EXPECT_EQ(hover.Record().contactId, 2);
}

TEST(HoverTimer, ItsTimerRunsOnlyWhileACardWaits)
{
    shell::CHoverTimer hover;
    // A real window is made for the timer to belong to. The test pumps no messages, so the ticks
    // are the ones it makes itself through OnTick.
    HWND panel = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(panel, nullptr);
    hover.Drive(panel, 1, 800);
    EXPECT_FALSE(hover.Ticking()) << "a panel nobody points at has no timer";
    const tagLMHoverInfo c = Contact(42), stranger = Contact(7, 0);
    EXPECT_TRUE(hover.OnHover(kLMHoverContact, &stranger));
    EXPECT_FALSE(hover.Ticking()) << "a stranger starts no wait";
    hover.OnHover(kLMHoverContact, &c);
    EXPECT_TRUE(hover.Ticking()) << "the pointer on a contact starts it";
    EXPECT_FALSE(hover.OnTick());
    EXPECT_TRUE(hover.Ticking());
    NextSecond();
    EXPECT_TRUE(hover.OnTick());
    EXPECT_FALSE(hover.Ticking()) << "the card shown stops it";
    // Even the same contact starts a new wait once its card has been shown.
    hover.OnHover(kLMHoverContact, &c);
    EXPECT_TRUE(hover.Ticking()) << "the next hover starts it again";
    DestroyWindow(panel);
}
