#include <string>

#include "cli/command_runner.h"

namespace rs::test {

namespace {

using NormalizeCommand = CommandTest;

TEST_F(NormalizeCommand, PrintsSchemeHostPortAndPath) {
    constexpr struct {
        const char* url;
        const char* fields;
    } ROWS[] = {
        {"HTTP://EXAMPLE.com:8080/A%2fB?Q=1+2#F", "http\texample.com\t8080\t/a/b?q=1 2#f"},
        {"http://user@example.com/", "http\texample.com\t0\t/"},
        {"http://user:password@example.com:81/", "http\texample.com\t81\t/"},
        {"example.com", "\texample.com\t0\t/"},
        {"  example.com/x  ", "\texample.com\t0\t/x"},
        {"//example.com:443", "\texample.com\t443\t/"},
        {"https://[2001:DB8::1]:443", "https\t[2001:db8:0:0:0:0:0:1]\t443\t/"},
        {"https://[::ffff:1.2.3.4]/", "https\t1.2.3.4\t0\t/"},
        {"http://Bücher.example/", "http\txn--bcher-kva.example\t0\t/"},
        {"ftp://example.com/A", "ftp\texample.com\t0\t/a"},
        {"file:///etc/X", "file\t\t0\t/etc/x"},
        {"/x", "\t\t0\t/x"},
        {"http://", "http\t\t0\t"},
    };
    for (const auto& row : ROWS) {
        SCOPED_TRACE(row.url);
        const CommandResult result = run("normalize '" + std::string(row.url) + "'");
        EXPECT_EQ(0, result.status);
        EXPECT_EQ(std::string(row.fields) + "\n", result.output);
        EXPECT_EQ("", result.messages);
    }
}

TEST_F(NormalizeCommand, PrintsOneLineForEachUrl) {
    const CommandResult result = run("normalize http://a.example/1 http://b.example/2");
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("http\ta.example\t0\t/1\nhttp\tb.example\t0\t/2\n", result.output);
}

TEST_F(NormalizeCommand, KeepsTheCaseOfPathsOnly) {
    EXPECT_EQ("http\texample.com\t0\t/ABC?D#E\n",
              run("normalize --keep-case 'HTTP://EXAMPLE.com/A%42C?D#E'").output);
}

TEST_F(NormalizeCommand, JsonHoldsTheSameFields) {
    EXPECT_EQ("{\"scheme\":\"http\",\"host\":\"example.com\",\"port\":8080,\"path\":\"/a\"}\n",
              run("normalize --json HTTP://EXAMPLE.com:8080/A").output);
    EXPECT_EQ("{\"scheme\":\"\",\"host\":\"example.com\",\"port\":0,\"path\":\"/A\"}\n",
              run("normalize --json --keep-case example.com/A").output);
}

TEST_F(NormalizeCommand, JsonIsValidWhateverAPathHolds) {
    EXPECT_EQ(
        "{\"scheme\":\"\",\"host\":\"example.com\",\"port\":0,\"path\":\"/\\\"\\\\\\n\xEF\xBF\xBD"
        "x\"}\n",
        run("normalize --json 'example.com/%22%5c%0a%FFx'").output);
}

TEST_F(NormalizeCommand, ReadsStandardInputWithoutUrls) {
    const CommandResult result = run("normalize", "http://a.example/X\r\n\nb.example:8080");
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("http\ta.example\t0\t/x\n\tb.example\t8080\t/\n", result.output);
}

TEST_F(NormalizeCommand, LeavesStandardInputAloneWhenUrlsAreGiven) {
    EXPECT_EQ("\ta.example\t0\t/\n", run("normalize a.example", "b.example\n").output);
}

TEST_F(NormalizeCommand, AnswersNothingToEmptyInput) {
    for (const char* input : {"", "\n", "\r\n\n"}) {
        const CommandResult result = run("normalize", input);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.output);
        EXPECT_EQ("", result.messages);
    }
}

TEST_F(NormalizeCommand, NamesEachUrlWithoutCanonicalForm) {
    for (const char* url : {"", " ", ":", "http:///x", "ftp:///x", "http://a..b/", "example.com:0",
                            "example.com:65536", "example.com:x", "http://:80/"}) {
        SCOPED_TRACE(url);
        const CommandResult result = run("normalize '" + std::string(url) + "'");
        EXPECT_EQ(2, result.status);
        EXPECT_EQ("", result.output);
        EXPECT_EQ("url:1: error: no canonical form: " + std::string(url) + "\n", result.messages);
    }
}

TEST_F(NormalizeCommand, GoesOnAfterABadUrlAndExitsWithTwo) {
    CommandResult result = run("normalize a.example a..b b.example");
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("\ta.example\t0\t/\n\tb.example\t0\t/\n", result.output);
    EXPECT_EQ("url:2: error: no canonical form: a..b\n", result.messages);
    result = run("normalize", "a.example\n\na..b\nb.example\n");
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("\ta.example\t0\t/\n\tb.example\t0\t/\n", result.output);
    EXPECT_EQ("-:3: error: no canonical form: a..b\n", result.messages);
}

TEST_F(NormalizeCommand, EscapesControlBytesInMessages) {
    EXPECT_EQ("-:1: error: no canonical form: a..b\\x1B[2J\\t\n",
              run("normalize", "a..b\x1B[2J\t\n").messages);
}

// An argument in brackets is a URL like any other, and not a list of arguments.
TEST_F(NormalizeCommand, TakesLiteralsThatAreTheWholeUrl) {
    EXPECT_EQ("\t[0:0:0:0:0:0:0:0]\t0\t/\n\t1.2.3.4\t0\t/\n",
              run("normalize '[::]' '[::ffff:1.2.3.4]'").output);
    EXPECT_EQ("\t[a,b]\t0\t/\n", run("normalize '[a,b]'").output);
}

TEST_F(NormalizeCommand, TakesLongPaths) {
    const std::string path = "/" + std::string(300000, 'a');
    EXPECT_EQ("\tx\t0\t" + path + "\n", run("normalize", "x" + path + "\n").output);
}

TEST_F(NormalizeCommand, RefusesOptionsThatAreNone) {
    const CommandResult result = run("normalize --nonsense example.com");
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("", result.output);
    EXPECT_NE(std::string::npos, result.messages.find("--nonsense"));
}

TEST_F(NormalizeCommand, ReadsManyLines) {
    // Some lines lie across the end of a block.
    std::string urls;
    std::string expected;
    for (uint32_t i = 0; i < 30000; ++i) {
        const std::string path = "/path/" + std::to_string(i);
        urls += "example.com" + path + (i % 3 == 0 ? "\r\n\n" : "\n");
        expected += "\texample.com\t0\t" + path + '\n';
    }
    const CommandResult result = run("normalize", urls + "a..b");
    EXPECT_TRUE(expected == result.output);
    EXPECT_EQ("-:40001: error: no canonical form: a..b\n", result.messages);
}

TEST_F(NormalizeCommand, EndsAtAnEndlessLine) {
    const CommandResult result =
        runScript("{ echo example.com; tr '\\0' a </dev/zero; } | timeout 60 $ruleset normalize");
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("ruleset: error: -:2: line over the limit of 64 MiB\n", result.messages);
}

}  // namespace

}  // namespace rs::test
