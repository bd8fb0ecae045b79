/*
 * Tests how a written speaker layout is folded onto an input's speakers, and how a channel mask is
 * turned into speaker names. FoldText turns the FoldGroups that FoldDown returns into one line of
 * text, so that a whole fold can be compared with a single expected string. The table test checks
 * every Atmos catalogue layout against the 5.1 and 7.1 cores. The property test walks all three
 * catalogues against all three cores and checks that power is kept and that shared speakers match.
 * The last tests cover plain channel layouts and SpeakerNamesOfMask.
 */
#include "layouts/speakers.h"

#include "layouts/layout_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Input sides for the folds. Shared speakers are found by exact string equality against these
// names, so the spellings here must be the ones the catalogues use.
const std::vector<std::string> kCore20 = {"L", "R"};
const std::vector<std::string> kCore51 = {"L", "R", "C", "LFE", "Ls", "Rs"};
const std::vector<std::string> kCore71 = {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs"};

// "Ls=Ls+Lrs+Ltr<Ls": each target with the written speakers folded onto it and the input's; "/2" marks half a
// speaker's power.
std::string FoldText(const std::vector<std::string>& written, const std::vector<std::string>& input) {
    // Groups are joined by single spaces in the order FoldDown returns them, so the expected
    // strings also pin that order. Example: {"L","R"} onto kCore51 gives "L=L<L+C/2+Ls/2
    // R=R<R+C/2+Rs/2".
    std::string text;
    for (const FoldGroup& group : FoldDown(written, input)) {
        std::string members;
        for (const FoldMember& m : group.written)
            members += (members.empty() ? "" : "+") + written[m.index] + (m.power < 1 ? "/2" : "");
        std::string against;
        for (const FoldMember& m : group.input)
            against += (against.empty() ? "" : "+") + input[m.index] + (m.power < 1 ? "/2" : "");
        // The "<" separates the written speakers folded onto this target from the input speakers
        // it is compared with.
        text += (text.empty() ? "" : " ") + group.speaker + "=" + members + "<" + against;
    }
    return text;
}

// The whole table: every Atmos layout of the catalogue against each core FFmpeg decodes of an Atmos stream.
TEST(FoldDown, EveryAtmosLayoutOntoEachCore) {
    // Keyed by catalogue label. In 5.1.4 onto 5.1, the top fronts join L and R, and the top rears
    // join Ls and Rs.
    const std::map<std::string, std::string> expected51 = {
        {"2.0", {"L=L<L+C/2+Ls/2 R=R<R+C/2+Rs/2"}},
        {"3.1", {"L=L<L+Ls/2 R=R<R+Rs/2 C=C<C LFE=LFE<LFE"}},
        {"5.1", {"L=L<L R=R<R C=C<C LFE=LFE<LFE Ls=Ls<Ls Rs=Rs<Rs"}},
        {"5.1.2", {"L=L<L R=R<R C=C<C LFE=LFE<LFE Ls=Ls+Ltm<Ls Rs=Rs+Rtm<Rs"}},
        {"5.1.4", {"L=L+Ltf<L R=R+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls+Ltr<Ls Rs=Rs+Rtr<Rs"}},
        {"7.1", {"L=L<L R=R<R C=C<C LFE=LFE<LFE Ls=Ls+Lrs<Ls Rs=Rs+Rrs<Rs"}},
        {"7.1.2", {"L=L<L R=R<R C=C<C LFE=LFE<LFE Ls=Ls+Lrs+Ltm<Ls Rs=Rs+Rrs+Rtm<Rs"}},
        {"7.1.4", {"L=L+Ltf<L R=R+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls+Lrs+Ltr<Ls Rs=Rs+Rrs+Rtr<Rs"}},
        {"7.1.6", {"L=L+Ltf<L R=R+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls+Lrs+Ltm+Ltr<Ls Rs=Rs+Rrs+Rtm+Rtr<Rs"}},
        {"9.1", {"L=L+Lw<L R=R+Rw<R C=C<C LFE=LFE<LFE Ls=Ls+Lrs<Ls Rs=Rs+Rrs<Rs"}},
        {"9.1.2", {"L=L+Lw<L R=R+Rw<R C=C<C LFE=LFE<LFE Ls=Ls+Lrs+Ltm<Ls Rs=Rs+Rrs+Rtm<Rs"}},
        {"9.1.4", {"L=L+Lw+Ltf<L R=R+Rw+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls+Lrs+Ltr<Ls Rs=Rs+Rrs+Rtr<Rs"}},
        {"9.1.6", {"L=L+Lw+Ltf<L R=R+Rw+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls+Lrs+Ltm+Ltr<Ls Rs=Rs+Rrs+Rtm+Rtr<Rs"}},
    };
    // With rear surrounds on the input side, a layout without them compares Ls with Ls plus half
    // of Lrs. In 7.1.4, the top rears land on Lrs and Rrs instead of on Ls and Rs.
    const std::map<std::string, std::string> expected71 = {
        {"2.0", {"L=L<L+C/2+Ls/2+Lrs/2 R=R<R+C/2+Rs/2+Rrs/2"}},
        {"3.1", {"L=L<L+Ls/2+Lrs/2 R=R<R+Rs/2+Rrs/2 C=C<C LFE=LFE<LFE"}},
        {"5.1", {"L=L<L R=R<R C=C<C LFE=LFE<LFE Ls=Ls<Ls+Lrs/2 Rs=Rs<Rs+Rrs/2"}},
        {"5.1.2", {"L=L<L R=R<R C=C<C LFE=LFE<LFE Ls=Ls+Ltm<Ls+Lrs/2 Rs=Rs+Rtm<Rs+Rrs/2"}},
        {"5.1.4", {"L=L+Ltf<L R=R+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls+Ltr<Ls+Lrs/2 Rs=Rs+Rtr<Rs+Rrs/2"}},
        {"7.1", {"L=L<L R=R<R C=C<C LFE=LFE<LFE Ls=Ls<Ls Rs=Rs<Rs Lrs=Lrs<Lrs Rrs=Rrs<Rrs"}},
        {"7.1.2", {"L=L<L R=R<R C=C<C LFE=LFE<LFE Ls=Ls+Ltm<Ls Rs=Rs+Rtm<Rs Lrs=Lrs<Lrs Rrs=Rrs<Rrs"}},
        {"7.1.4", {"L=L+Ltf<L R=R+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls<Ls Rs=Rs<Rs Lrs=Lrs+Ltr<Lrs Rrs=Rrs+Rtr<Rrs"}},
        {"7.1.6", {"L=L+Ltf<L R=R+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls+Ltm<Ls Rs=Rs+Rtm<Rs Lrs=Lrs+Ltr<Lrs Rrs=Rrs+Rtr<Rrs"}},
        {"9.1", {"L=L+Lw<L R=R+Rw<R C=C<C LFE=LFE<LFE Ls=Ls<Ls Rs=Rs<Rs Lrs=Lrs<Lrs Rrs=Rrs<Rrs"}},
        {"9.1.2", {"L=L+Lw<L R=R+Rw<R C=C<C LFE=LFE<LFE Ls=Ls+Ltm<Ls Rs=Rs+Rtm<Rs Lrs=Lrs<Lrs Rrs=Rrs<Rrs"}},
        {"9.1.4", {"L=L+Lw+Ltf<L R=R+Rw+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls<Ls Rs=Rs<Rs Lrs=Lrs+Ltr<Lrs Rrs=Rrs+Rtr<Rrs"}},
        {"9.1.6",
         {"L=L+Lw+Ltf<L R=R+Rw+Rtf<R C=C<C LFE=LFE<LFE Ls=Ls+Ltm<Ls Rs=Rs+Rtm<Rs Lrs=Lrs+Ltr<Lrs Rrs=Rrs+Rtr<Rrs"}},
    };
    const LayoutTable atmos = LoadLayoutTable(atmosLayoutsJson);
    // The size check catches a layout added to or dropped from the catalogue. The at() calls below
    // throw on a label that is missing from a map, so a renamed layout fails too.
    ASSERT_EQ(atmos.size(), expected51.size());
    for (const LayoutEntry& layout : atmos) {
        // Failures inside the loop carry the layout label, since both EXPECTs share one line of
        // inputs.
        SCOPED_TRACE(layout.label);
        EXPECT_EQ(FoldText(layout.names, kCore51), expected51.at(layout.label));
        EXPECT_EQ(FoldText(layout.names, kCore71), expected71.at(layout.label));
    }
}

// Whatever the layouts, a written speaker's power lands whole, once, and the LFE only on an LFE; and an ear-level
// speaker that both sides have is compared with itself.
TEST(FoldDown, KeepsEveryWrittenSpeakersPowerAndTheSharedSpeakersOwn) {
    // Collects the speaker names of every layout in the Atmos, AC-3 and TrueHD catalogues, so the
    // rules below are checked beyond the table above.
    std::vector<std::vector<std::string>> layouts;
    for (const char* document : {atmosLayoutsJson, ac3LayoutsJson, truehdLayoutsJson})
        for (const LayoutEntry& layout : LoadLayoutTable(document))
            layouts.push_back(layout.names);
    for (const auto& written : layouts) {
        for (const auto& input : {kCore20, kCore51, kCore71}) {
            const std::vector<FoldGroup> groups = FoldDown(written, input);
            // Sums, per written speaker, the power it contributes across all groups. Each sum must
            // come to exactly 1, or to 0 for an LFE that has nothing to land on.
            std::vector<double> landed(written.size(), 0);
            for (const FoldGroup& group : groups) {
                for (const FoldMember& m : group.written) {
                    landed[m.index] += m.power;
                    // A written LFE may only sit in the LFE group, and nothing else may sit there.
                    EXPECT_EQ(written[m.index] == "LFE", group.speaker == "LFE");
                }
                if (std::count(written.begin(), written.end(), group.speaker) &&
                    std::count(input.begin(), input.end(), group.speaker)) {
                    // This is an ASSERT rather than an EXPECT, because the next two lines read
                    // group.input[0].
                    ASSERT_FALSE(group.input.empty()) << group.speaker;
                    EXPECT_EQ(input[group.input[0].index], group.speaker);
                    // A speaker present on both sides is compared first with itself at full power,
                    // as in "Ls=Ls<Ls+Lrs/2".
                    EXPECT_EQ(group.input[0].power, 1);
                }
            }
            // Only kCore20 lacks an LFE. Against it, a written LFE is expected to land nowhere.
            const bool lfeCompared = std::count(input.begin(), input.end(), "LFE") > 0;
            for (size_t w = 0; w < written.size(); ++w)
                EXPECT_EQ(landed[w], written[w] == "LFE" && !lfeCompared ? 0 : 1) << written[w];
        }
    }
}

// Channel layouts with fewer speakers than the input, plus one case that is identical to its
// input.
TEST(FoldDown, ChannelBasedLayoutsSmallerThanTheirInput) {
    const struct {
        std::vector<std::string> written;
        std::vector<std::string> input;
        std::string fold;
    } cases[] = {
        {{"L", "R"}, kCore51, "L=L<L+C/2+Ls/2 R=R<R+C/2+Rs/2"},
        // No centre to take it: it goes half into each front.
        {{"L", "R", "Ls", "Rs"}, kCore51, "L=L<L+C/2 R=R<R+C/2 Ls=Ls<Ls Rs=Rs<Rs"},
        {{"L", "R", "C"}, kCore51, "L=L<L+Ls/2 R=R<R+Rs/2 C=C<C"},
        {kCore51, kCore51, "L=L<L R=R<R C=C<C LFE=LFE<LFE Ls=Ls<Ls Rs=Rs<Rs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldText(c.written, c.input), c.fold);
    // When written equals input, every group should be OneToOne. In the stereo fold onto 5.1, each
    // group draws on three input speakers and none should be.
    for (const FoldGroup& group : FoldDown(kCore51, kCore51))
        EXPECT_TRUE(group.OneToOne()) << group.speaker;
    for (const FoldGroup& group : FoldDown({"L", "R"}, kCore51))
        EXPECT_FALSE(group.OneToOne()) << group.speaker;
}

TEST(SpeakerNamesOfMask, NamesTheMaskInWavOrder) {
    // 0x60F gives kCore51 exactly. For 0x63F, the expected list puts Lrs and Rrs ahead of Ls and
    // Rs, so the order follows the mask rather than kCore71.
    EXPECT_EQ(SpeakerNamesOfMask(0x60F), kCore51);
    EXPECT_EQ(SpeakerNamesOfMask(0x63F), (std::vector<std::string>{"L", "R", "C", "LFE", "Lrs", "Rrs", "Ls", "Rs"}));
    EXPECT_EQ(SpeakerNamesOfMask(0x3), kCore20);
    // A zero mask gives no names at all.
    EXPECT_TRUE(SpeakerNamesOfMask(0).empty());
}

} // namespace
