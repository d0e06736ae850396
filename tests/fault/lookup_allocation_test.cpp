// Lookups of ordinary size, names up to 255 bytes and URLs up to 1,024, allocate nothing, however they are written; and
// the first sizes that do.
#include <ruleset.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "api/domain_wire_api.h"
#include "support/failing_allocator.h"
#include "support/group_shapes.h"
#include "support/rule_builder.h"
#include "support/text.h"

namespace rs::test {

namespace {

constexpr size_t LONGEST_ORDINARY_NAME = 255;
constexpr size_t LONGEST_ORDINARY_URL = 1024;
constexpr size_t LONGEST_PROMISED_NAME =
    8000;  // of names up to here <ruleset.h> promises that no memory is needed
constexpr size_t LONGEST_CAPITAL_WIRE_NAME = 512;

// What names are made of: each is repeated, and cut to the length that is asked for.
constexpr std::array<std::string_view, 9> NAME_PIECES = {
    "abcdefghijklmno.", "ABC.", "a_b-c.", "%41%62%63.",  "b\u00FCcher.",
    "B%C3%9CCHER.",     "a",    ".",      "\x80\xFF% :/"};

std::string repeatedTo(std::string_view piece, size_t length) {
    std::string text = repeat(piece, length / piece.size() + 1);
    text.resize(length);
    return text;
}

// How many allocations a lookup of a name takes.
uint64_t allocationsForName(const RuleGroup& group, const std::string& name) {
    const AllocationWatch watch;
    MatchResult result{};
    EXPECT_NE(RULE_ERR_NO_MEMORY,
              rs_matchDomainNameWithRuleGroup(&group, name.data(), size32(name), &result));
    return watch.allocationCount();
}

uint64_t allocationsForWireName(const RuleGroup& group, const std::string& name) {
    const AllocationWatch watch;
    MatchResult result{};
    EXPECT_LE(0, matchDomainWireWithRuleGroup(&group, name.data(), size32(name), &result));
    return watch.allocationCount();
}

uint64_t allocationsForUrl(const RuleGroup& group, const std::string& url) {
    const AllocationWatch watch;
    MatchResult result{};
    rs_matchUrlWithRuleGroup(&group, url.data(), size32(url), &result);
    return watch.allocationCount();
}

// Small groups have no flat lookups by size, and large ones have; both have names that the keys below end with.
RuleGroupHandle groupOf(std::string_view shapeName) {
    for (const GroupShape& shape : groupShapes()) {
        if (shape.name == shapeName) {
            return buildRuleGroup(*makeSetOf(shape));
        }
    }
    return nullptr;
}

TEST(LookupAllocation, NamesOfOrdinarySizeTakeNone) {
    for (const std::string_view shape : {"DomainFew", "DomainMany", "DomainNested"}) {
        SCOPED_TRACE(shape);
        const RuleGroupHandle group = groupOf(shape);
        for (const std::string_view piece : NAME_PIECES) {
            for (size_t length = 1; length <= LONGEST_ORDINARY_NAME; ++length) {
                const std::string name = repeatedTo(piece, length);
                ASSERT_EQ(0U, allocationsForName(*group, name)) << name;
                ASSERT_EQ(0U, allocationsForName(*group, name + ".www.example.com")) << name;
            }
        }
    }
}

TEST(LookupAllocation, NamesTakeNoneUpToWhatIsPromised) {
    const RuleGroupHandle group = groupOf("DomainFew");
    for (const std::string_view piece : NAME_PIECES) {
        for (const size_t length : {size_t{256}, size_t{4096}, LONGEST_PROMISED_NAME}) {
            ASSERT_EQ(0U, allocationsForName(*group, repeatedTo(piece, length))) << piece;
        }
    }
    EXPECT_EQ(1U, allocationsForName(*group, std::string(10000, 'a')));
}

TEST(LookupAllocation, WireNamesTakeNoneUpTo512Bytes) {
    for (const std::string_view shape : {"DomainFew", "DomainMany"}) {
        const RuleGroupHandle group = groupOf(shape);
        const std::string label = wireNameOf("Ab");
        const std::string suffix = wireNameOf("www.example.com");
        for (size_t labels = 0; labels * label.size() + suffix.size() <= LONGEST_CAPITAL_WIRE_NAME;
             ++labels) {
            ASSERT_EQ(0U, allocationsForWireName(*group, repeat(label, labels) + suffix));
        }
        const size_t most = (LONGEST_CAPITAL_WIRE_NAME - suffix.size()) / label.size();
        EXPECT_EQ(1U, allocationsForWireName(*group, repeat(label, most + 1) + suffix));
        // Without a capital there is nothing to change, at any length.
        EXPECT_EQ(0U, allocationsForWireName(*group, repeat(wireNameOf("ab"), most + 1) + suffix));
    }
}

TEST(LookupAllocation, UrlsOfOrdinarySizeTakeNone) {
    constexpr std::array<std::string_view, 8> BEGINNINGS = {
        "http://www.example.com/",
        "https://user:password@www.example.com:8443/",
        "crowded.example.com/path7/",
        "[2001:db8::1]:80/",
        "http://",
        "/",
        "?",
        "host7.example.com/path7?"};
    for (const std::string_view shape : {"UrlFew", "UrlManyHosts", "UrlCrowdedHost"}) {
        SCOPED_TRACE(shape);
        const RuleGroupHandle group = groupOf(shape);
        for (const std::string_view beginning : BEGINNINGS) {
            for (const std::string_view piece : NAME_PIECES) {
                for (size_t length = 1; length <= LONGEST_ORDINARY_URL; length += 31) {
                    std::string url = std::string(beginning) + repeatedTo(piece, length);
                    url.resize(std::min(url.size(), LONGEST_ORDINARY_URL));
                    ASSERT_EQ(0U, allocationsForUrl(*group, url)) << url;
                }
            }
        }
    }
}

}  // namespace

}  // namespace rs::test
