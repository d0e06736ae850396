// Adding rules of every type but IP, and checking texts, when memory runs out.
#include <ruleset.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/failing_allocator.h"
#include "support/fault_host.h"
#include "support/text.h"

namespace rs::test {

namespace {

struct AddRow {
    std::string text;
    std::string key;    // that the rule covers; for names and URLs
    uint64_t failures;  // allocations of the addition
    uint64_t kept = 2;  // of them, those that the rule keeps: its record and its text
};

// The status of an addition whose allocation with that number fails, of so many.
using FailureStatus = int32_t (*)(uint64_t number, uint64_t count);

int32_t noMemory(uint64_t /*number*/, uint64_t /*count*/) {
    return RULE_ERR_NO_MEMORY;
}

// The record comes first and the copy of the text last; a list of ranges that fails is a bad rule.
int32_t compoundFailure(uint64_t number, uint64_t count) {
    return number == 1 || number == count ? RULE_ERR_NO_MEMORY : RULE_ERR_BAD_RULE;
}

// Adds a text behind two other rules, once for each allocation that can fail. Returns how many do.
uint64_t failEachAllocationOfAdd(const FaultRules& rules, const AddRow& row, FailureStatus status) {
    const BuildRecord before = FaultHost(rules, 2).buildAndDelete();
    const BuildRecord after = FaultHost(rules).buildAndDelete();
    EXPECT_NE(before.answers, after.answers) << "the rule must show";
    return failEachAllocation([&](uint64_t number) {
        FaultHost host(rules, 2);
        const SetState state(host.set());
        bool hasFailed = false;
        {
            const AllocationWatch watch(number);
            const int32_t added = host.add(3);
            hasFailed = watch.hasFailed();
            EXPECT_EQ(hasFailed ? status(number, row.failures) : RULE_OK, added);
            EXPECT_EQ(hasFailed, state == SetState(host.set()));
            EXPECT_EQ(hasFailed ? 0U : row.kept, watch.liveBlockCount());
        }
        if (hasFailed) {
            EXPECT_EQ(before, host.buildAndDelete());
            EXPECT_EQ(RULE_OK, host.add(3));
        }
        EXPECT_EQ(after, host.buildAndDelete());
        return hasFailed;
    });
}

// The two rules in front carry no userData and cover none of the keys.
void expectAdds(std::string_view typeName, const FaultRules& front, const std::vector<AddRow>& rows,
                FailureStatus status = noMemory) {
    uint64_t failures = 0;
    for (const AddRow& row : rows) {
        SCOPED_TRACE(row.text);
        FaultRules rules = front;
        rules.rules.push_back({row.text});
        rules.keys = {row.key, "elsewhere.test"};
        const uint64_t found = failEachAllocationOfAdd(rules, row, status);
        EXPECT_EQ(row.failures, found);
        failures += found;
    }
    reportFailures(std::string("adding ") + std::string(typeName), failures);
}

TEST(RuleAddFault, DomainRules) {
    const std::string crowd = repeat("\u00fc.", 20);
    const std::string longLabel(63, 'a');
    const std::string longName = longLabel + '.' + longLabel + '.' + longLabel + '.' + longLabel;
    expectAdds("domain rules",
               {RULE_TYPE_FQDN, {{"first.test", false}, {"*.second.test", false}}, {}},
               {
                   {"www.example.com", "www.example.com", 2},
                   {" \t*.Example.COM.\r\n", "x.example.com", 2},
                   {"*", "any.name", 2},
                   {"%65xample.%63om", "example.com", 2},
                   {"b\u00fccher.example", "xn--bcher-kva.example", 2},
                   {"*.B%C3%9CCHER.example", "a.b\u00fccher.example", 2},
                   {"xn--bcher-kva.example", "b\u00fccher.example", 2},
                   {longName, longName, 2},
                   // 20 labels of 2 bytes become 7 bytes each.
                   {crowd + 'a', crowd + 'a', 2},
                   {"*." + crowd + 'a', "x." + crowd + 'a', 2},
                   // The buffer for the canonical text is on the stack up to 8191 bytes.
                   {std::string(8164, ' ') + "example.com", "example.com", 2},
                   {std::string(8165, ' ') + "example.com", "example.com", 3},
               });
}

TEST(RuleAddFault, UrlRules) {
    const std::string crowd = repeat("\u00fc.", 20) + 'a';
    const std::string longPath = '/' + std::string(3000, 'p');
    expectAdds("URL rules",
               {RULE_TYPE_URL, {{"first.test/x", false}, {"https://*.second.test", false}}, {}},
               {
                   {"example.com", "http://example.com/any", 2},
                   {" HTTPS://Example.com:8443/a*b ", "https://example.com:8443/a/x/b", 2},
                   {"//*.example.com:*/", "http://www.example.com:99/", 2},
                   {"*", "http://any.name/", 2},
                   {"*/x", "http://any.name/x", 2},
                   {"*:*/x?y#*z", "any.name:17/x?y#a-z", 2},
                   {"example.com/a%20b%3Fc", "example.com/a%20b%3fc", 2},
                   {"b\u00fccher.example/%C3%BC", "xn--bcher-kva.example/\u00fc", 2},
                   {"%65xample.com" + longPath, "example.com" + longPath, 2},
                   {"[2001:db8::1]:8080/x", "http://[2001:db8:0::1]:8080/x", 2},
                   {"http://[::ffff:10.0.0.1]/", "http://10.0.0.1/", 2},
                   {crowd + longPath, crowd + longPath, 2},
                   {"https://*." + crowd + ":*/a*", "https://x." + crowd + "/abc", 2},
                   {std::string(8164, ' ') + "example.com", "example.com", 2},
                   {std::string(8165, ' ') + "example.com", "example.com", 3},
               });
}

TEST(RuleAddFault, IpPortRules) {
    const std::string ports = repeat("1-79,", 150) + "80,443,5000-5001";
    const std::string addresses4 = repeat("11.0.0.0/16,", 90) + "10.0.0.1,10.1.2.0-10.1.2.9";
    const std::string addresses6 = repeat("fd00::/8,11.0.0.1,", 50) + "2001:db8::-2001:db8::5";
    expectAdds(
        "IP:Port rules",
        {RULE_TYPE_IP_PORT, {{"9.9.9.9;9;9.9.9.9;9;1", false}, {"9::9;9;9::9;9;1", false}}, {}},
        {
            {"10.0.0.1;80;10.0.0.1;80;1", "", 2},
            {"\t10.0.0.0/24;80,443;192.168.0.1,10.0.0.1;*;0x1\r\n", "", 2},
            {"*;80;10.0.0.1;80-443;1", "", 2},
            {"10.0.0.1-10.1.255.255;*;*;80;4294967295", "", 2},
            {"*;*;*;*;0xffffffff", "", 2},
            {addresses4 + ';' + ports + ';' + addresses4 + ';' + ports + ";1", "", 2},
            {"2001:db8::1;80;2001:db8::/32;80;1", "", 2},
            {"::ffff:10.0.0.1,fe80::/10;80;10.0.0.1,2001:db8::1;*;1", "", 2},
            {addresses6 + ';' + ports + ';' + addresses6 + ";80;1", "", 2},
        });
}

TEST(RuleAddFault, PacketFilterRules) {
    const std::string ports = repeat("1-79,", 400) + "80,443,5000-5001";
    expectAdds("packet filter rules",
               {RULE_TYPE_PACKET_FILTER,
                {{"tcp;9.9.9.9;9;9.9.9.9;9", false}, {"tcp;9::9;9;9::9;9", false}},
                {}},
               {
                   {"tcp;10.0.0.1;80;10.0.0.1;80", "", 2},
                   {" TCP;10.0.0.0/24;80,443;192.168.0.1;* ", "", 2},
                   {"tcp;*;80;10.0.0.1;80-443", "", 2},
                   {"tcp;10.0.0.1-10.1.255.255;*;*;80", "", 2},
                   {"tcp;*;*;*;*", "", 2},
                   {"tcp;10.0.0.1;" + ports + ";*;" + ports, "", 2},
                   {"tcp;2001:db8::1;80;2001:db8::/32;80", "", 2},
                   {"tcp;::ffff:10.0.0.0/120;80;*;80", "", 2},
                   {"tcp;::/1;80;2001:db8::-2001:db8::ffff;" + ports, "", 2},
               });
}

TEST(RuleAddFault, CompoundRules) {
    expectAdds(
        "compound rules",
        {RULE_TYPE_COMPOUND, {{"9;9;9.9.9.9;9;0;9", false}, {"9;9;9::9;9;0;9", false}}, {}},
        {
            {"1;1;10.0.0.1;80;0;1", "", 6, 6},
            {"*;*;*;*;0;0", "", 6, 6},
            {" 1-10 , 70*,100;5*;10.0.0.0/8, ::1, * ;80,443-444;0x7;7 ", "", 11, 11},
            {"1;" + repeat("1-2,", 100) + "5;2001:db8::1-2001:db8::9;80;2;0x10", "", 106, 106},
            {"1;1;" + repeat("fd00::/8,11.0.0.1,", 60) + "10.0.0.1;*;0;0", "", 126, 126},
            {"1;1;*;" + repeat("1,2-3,", 40) + "80;0;0", "", 86, 86},
        },
        compoundFailure);
}

struct RefusedRow {
    int32_t type;
    std::string text;
    int32_t status;  // without a failure
    uint64_t failures;
};

TEST(RuleAddFault, RefusedTextsLoseNothing) {
    const std::string endless = repeat("a.", 3000) + repeat("\u00fc.", 600) + 'a';
    const std::vector<RefusedRow> rows = {
        {RULE_TYPE_FQDN, "a*b.test", RULE_ERR_BAD_RULE, 1},
        {RULE_TYPE_FQDN, "", RULE_ERR_BAD_RULE, 1},
        // No buffer below 8192 bytes has room.
        {RULE_TYPE_FQDN, endless, RULE_ERR_NO_MEMORY, 1},
        {RULE_TYPE_FQDN, endless + std::string(400, 'a'), RULE_ERR_NO_MEMORY, 2},
        {RULE_TYPE_URL, "ftp://example.com/", RULE_ERR_BAD_SCHEME, 1},
        {RULE_TYPE_URL, "example.com/a*b*c", RULE_ERR_BAD_RULE, 1},
        {RULE_TYPE_URL, "example.com:0x50", RULE_ERR_BAD_RULE, 1},
        // Too long a host, once there is room for it.
        {RULE_TYPE_URL, repeat("\u00fc.", 90) + "a/x", RULE_ERR_BAD_RULE, 1},
        {RULE_TYPE_IP_PORT, "10.0.0.1;80;10.0.0.1;80;0", RULE_ERR_BAD_RULE, 1},
        {RULE_TYPE_IP_PORT, "10.0.0.1,;80;10.0.0.1;80;1", RULE_ERR_BAD_RULE, 1},
        {RULE_TYPE_PACKET_FILTER, "udp;10.0.0.1;80;10.0.0.1;80", RULE_ERR_BAD_RULE, 1},
        {RULE_TYPE_PACKET_FILTER, "tcp;10.0.0.1;80;10.0.0.1;65536", RULE_ERR_BAD_RULE, 1},
        // What was read before the mistake is there already.
        {RULE_TYPE_COMPOUND, "1,2;3,4;10.0.0.1,::1;80,443;0;x", RULE_ERR_BAD_RULE, 9},
        {RULE_TYPE_COMPOUND, "1,2;3,4;10.0.0.1,::1;80,443,70000;0;0", RULE_ERR_BAD_RULE, 9},
        {RULE_TYPE_COMPOUND, "1,2;3,4;10.0.0.1,x;80,443;0;0", RULE_ERR_BAD_RULE, 6},
        {RULE_TYPE_COMPOUND, "2-1;3;10.0.0.1;80;0;0", RULE_ERR_BAD_RULE, 1},
    };
    uint64_t failures = 0;
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.text);
        const FaultRules rules{row.type, {{row.text}}, {}};
        const uint64_t found = failEachAllocation([&](uint64_t number) {
            FaultHost host(rules, 0);
            const SetState state(host.set());
            const AllocationWatch watch(number);
            const int32_t status = host.add(1);
            const bool isBadList = row.type == RULE_TYPE_COMPOUND && number != 1;
            EXPECT_EQ(watch.hasFailed() && !isBadList ? RULE_ERR_NO_MEMORY : row.status, status);
            EXPECT_TRUE(state == SetState(host.set()));
            EXPECT_EQ(0U, watch.liveBlockCount());
            return watch.hasFailed();
        });
        EXPECT_EQ(row.failures, found);
        failures += found;
    }
    reportFailures("adding refused texts", failures);
}

// Texts that the validators and the normalizer take and refuse, in every type's grammar.
std::vector<std::string> textsOfAllKinds() {
    return {
        "",
        "*",
        "a..b",
        "10.0.0.1",
        "2001:db8::/32",
        "www.example.com",
        "*.b\u00fccher.example",
        "%65xample.%63om",
        repeat("\u00fc.", 20) + 'a',
        repeat("\u00fc.", 1100) + 'a',
        std::string(20000, 'a'),
        "https://user:password@Example.com:8443/a%20b/../c?d#e",
        "http://[2001:db8::1]:*/a*b",
        "ftp://example.com/" + std::string(9000, '%'),
        "10.0.0.0/8,2001:db8::1;80,443," + repeat("1-2,", 500) + "5;*;*;0x10",
        "tcp;10.0.0.1-10.0.0.9;" + repeat("80,", 500) + "443;*;1-65535",
        "tcp;2001:db8::/32;80;*;*",
        repeat(";", 9000),
    };
}

TEST(RuleAddFault, ValidatorsAllocateNothing) {
    constexpr int32_t (*VALIDATORS[])(const char*, uint32_t) = {
        rs_validateRule_IP, rs_validateRule_FQDN, rs_validateRule_URL, rs_validateRule_IpPort,
        rs_validateRule_PacketFilter};
    const std::vector<std::string> texts = textsOfAllKinds();
    std::array<uint32_t, std::size(VALIDATORS)> accepted{};
    const AllocationWatch watch;
    for (const std::string& text : texts) {
        for (size_t i = 0; i < accepted.size(); ++i) {
            accepted[i] += VALIDATORS[i](text.data(), size32(text)) == RULE_OK ? 1 : 0;
        }
    }
    EXPECT_EQ(0U, watch.allocationCount());
    for (const uint32_t count : accepted) {
        EXPECT_LT(0U, count);
        EXPECT_GT(texts.size(), count);
    }
    reportFailures("validators", watch.allocationCount());
}

TEST(RuleAddFault, NormalizingAllocatesNothing) {
    const std::vector<std::string> texts = textsOfAllKinds();
    constexpr uint32_t CAPACITY = 32768;
    std::vector<char> scheme(CAPACITY);
    std::vector<char> host(CAPACITY);
    std::vector<char> path(CAPACITY);
    uint32_t normalized = 0;
    const AllocationWatch watch;
    for (const std::string& text : texts) {
        for (const uint32_t capacity : {0U, 8U, CAPACITY}) {
            NormalizedUrl record{};
            record.scheme = scheme.data();
            record.host = host.data();
            record.path = path.data();
            record.schemeLength = capacity;
            record.hostLength = capacity;
            record.pathLength = capacity;
            normalized += rs_normalize_URL(text.data(), size32(text), &record) == RULE_OK ? 1 : 0;
        }
    }
    EXPECT_EQ(0U, watch.allocationCount());
    EXPECT_LT(5U, normalized);
    reportFailures("rs_normalize_URL", watch.allocationCount());
}

}  // namespace

}  // namespace rs::test
