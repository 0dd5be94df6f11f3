// The message boxes the receive window shows as a transfer closes: which endings call for
// one, with what title and words.
#include "receive/receivepresenter.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Reason = ReceiveReason;

TEST(ReceivePresenter, OnlyFailuresAndALostKeepCallForABox)
{
    const struct
    {
        Reason reason;
        bool keepFailed;
        bool autoReceive;
        const char* title; // nullptr: no box
        const char* text;
    } cases[] = {
        {Reason::Received, false, false, nullptr, nullptr},
        {Reason::Cancelled, false, false, nullptr, nullptr},
        {Reason::InterruptedByExit, false, false, nullptr, nullptr},
        {Reason::ConnectionReset, false, false, nullptr, nullptr}, // deleted after a break
        {Reason::ReplyFailed, false, false, "Socket Error", "Connection Error"},
        {Reason::NoDataHeader, false, true, "Socket Error", "Connection Error"},
        {Reason::DataMismatch, false, false, "Socket Error", "Connection Error"},
        // The box says what the status line says.
        {Reason::NoTemporaryArchive, false, false, "Error", "Unable to create a temporary archive"},
        {Reason::PartialCopyGone, false, false, "Error",
         "The partial copy to resume is no longer available"},
        {Reason::ArchiveTooLarge, false, false, "Decompression Error",
         "The received archive expands beyond the size the sender announced; nothing of it was "
         "kept."},
        {Reason::ArchiveDamaged, false, true, "Decompression Error",
         "The received archive is damaged and could not be decompressed."},
        // Kept or not, a rule's receive has nobody to tell.
        {Reason::ConnectionReset, true, false, "Error",
         "What arrived could not be kept for a later resume."},
        {Reason::ConnectionReset, true, true, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ReceiveOutcome outcome;
        outcome.state = ReceiveState::Closed;
        outcome.reason = c.reason;
        outcome.keepFailed = c.keepFailed;
        const auto box = ReceivePresenter::BoxOf(outcome, c.autoReceive);
        const int row = static_cast<int>(&c - cases);
        ASSERT_EQ(box.has_value(), c.title != nullptr) << row;
        if (box) {
            EXPECT_EQ(box->title, QLatin1String(c.title)) << row;
            EXPECT_EQ(box->text, QLatin1String(c.text)) << row;
        }
    }
}

} // namespace
} // namespace vantrel
