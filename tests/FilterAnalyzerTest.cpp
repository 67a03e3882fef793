// The filter analyser's verdicts, errors and tokens over the sample catalogue. The expected
// verdicts and places are those the analyser's own compiler gives for the same filters on its
// registry (tshark 4.0), where the catalogue can tell; where it cannot (a field of the default
// format, whose type the catalogue does not know), the analysis accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilterFixture.h"

namespace {

using namespace testing_support;
using Verdict = FilterAnalyzer::Verdict;
using Kind = FilterAnalyzer::TokenKind;

class FilterAnalyzerTest : public testing::Test {
  protected:
    FilterCatalogue mCatalogue;
    FilterAnalyzer mAnalyzer = mCatalogue.Analyzer();
};

struct VerdictCase {
    const char* filter;
    Verdict verdict;
};

TEST_F(FilterAnalyzerTest, TakesEveryFormOfTheLanguage) {
    const VerdictCase cases[] = {
        {"", Verdict::Valid},
        {"tcp", Verdict::Valid},
        {"tcp.port", Verdict::Valid},
        {"6lowpan", Verdict::Valid},
        {"_ws.expert", Verdict::Valid},
        {"6lowpan.pattern == 0x1f", Verdict::Valid},
        {"tcp.port == 80", Verdict::Valid},
        {"tcp.port eq 80 and ip.ttl ne 64", Verdict::Valid},
        {"tcp.port === 80 || tcp.port !== 80", Verdict::Valid},
        {"tcp.port all_eq 80 or tcp.port any_ne 80 or tcp.port any_eq 1 or tcp.port all_ne 1",
         Verdict::Valid},
        {"ip.ttl > 1 && ip.ttl < 9 && ip.ttl >= 1 && ip.ttl <= 9", Verdict::Valid},
        {"ip.ttl gt 1 and ip.ttl lt 9 and ip.ttl ge 1 and ip.ttl le 9", Verdict::Valid},
        {"not tcp", Verdict::Valid},
        {"!tcp && !(udp || ip)", Verdict::Valid},
        {"not not tcp", Verdict::Valid},
        {"any tcp.port == 80", Verdict::Valid},
        {"all tcp.port > 1024", Verdict::Valid},
        {"http.host contains \"example\"", Verdict::Valid},
        {"http.host matches \"^www\\\\.\" and http.host ~ r\"\\d+\"", Verdict::Valid},
        {"tcp contains 47.45.54", Verdict::Valid},
        {"ip.proto == 6", Verdict::Valid},
        {"ip.proto == TCP", Verdict::Valid},
        {"ip.proto == tcp.port", Verdict::Valid},
        {"ip.proto == Tcp", Verdict::Valid},
        {"ip.proto == \"TCP\"", Verdict::Valid},
        {"ip.proto in {TCP, UDP, 1..3}", Verdict::Valid},
        {"ip.proto == 0x06 or ip.proto == 06 or ip.proto == 0b110 or ip.proto == 'a'",
         Verdict::Valid},
        {"ip.proto == 0b", Verdict::Valid},
        {"ip.proto == -1", Verdict::Valid},
        {"ip.ttl == '\\x41' or ip.ttl == '\\101' or ip.ttl == '\\t' or ip.ttl == '\\''",
         Verdict::Valid},
        {"eth.type == IPv4 or eth.type == 0x0800", Verdict::Valid},
        {"tcp.flags.syn == True or tcp.flags.syn == FALSE or tcp.flags.syn == 2", Verdict::Valid},
        {"tcp.flags.syn == set or tcp.flags.syn == \"Not set\"", Verdict::Valid},
        {"tcp.flags.ackd == true", Verdict::Valid},
        {"tcp.flags.ackd == false", Verdict::Valid},
        {"upper(http.host)[0:1] == \"A\"", Verdict::Valid},
        {"tcp.flags.syn > 0", Verdict::Valid},
        {"tcp.port in {80, 443, 4430..4434} and tcp.port in {8080 .. 8081}", Verdict::Valid},
        {"tcp.port not in {80}", Verdict::Valid},
        {"http.host in {\"a\", \"b\"}", Verdict::Valid},
        {"tcp[0:2] == 00:01 and tcp[1-2] == 01 and tcp[1] == 01 and tcp[:2] == 00:01",
         Verdict::Valid},
        {"tcp[2:] == 00 and tcp[-4:] == 0.1.2.3 and tcp[1,3-5,9:] == 01:03:04", Verdict::Valid},
        {"tcp[4: 6,6:] contains \"a\"", Verdict::Valid},
        {"eth.src[0:3] == 00:00:83", Verdict::Valid},
        {"tcp.port#2 == 80 and ip.src#[2-4] == 10.0.0.1 and ip#[1:2]", Verdict::Valid},
        {"len(http.host) == 2 and count(tcp.port) > 1", Verdict::Valid},
        {"upper(http.host) contains \"X\" and lower(http.host) == \"x\"", Verdict::Valid},
        {"string(tcp.port) matches \"[13579]$\"", Verdict::Valid},
        {"max(tcp.srcport, tcp.dstport) == 80 and min(tcp.port) == 1 and abs(tcp.seq) > 1",
         Verdict::Valid},
        {"len (http.host) == 2", Verdict::Valid},
        {"len(tcp.port#1) == 1", Verdict::Valid},
        {"tcp.flags & 0x02", Verdict::Valid},
        {"tcp.flags bitwise_and 0x02 == 2", Verdict::Valid},
        {"tcp.dstport >= tcp.srcport + 1", Verdict::Valid},
        {"tcp.dstport >= 4 * {tcp.srcport + 3}", Verdict::Valid},
        {"tcp.port - 1 == 79 and tcp.port -1 == 79 and tcp.port / 2 == 40 and tcp.port % 2 == 0",
         Verdict::Valid},
        {"-tcp.port == -80 and {tcp.port} == 80 and tcp.port + 1", Verdict::Valid},
        {"tcp.port == ${tcp.port} and ${tcp.srcport} == 1", Verdict::Valid},
        {"tcp.port#2 == ${tcp.port}", Verdict::Valid},
        {"ip.src == 192.168.1.1 and ip.src == 10.0.0.0/8 and ip.src == www.example.com",
         Verdict::Valid},
        {"ipv6.src == fe80::1 and ipv6.src == ::1/128 and ipv6.src == ::ffff:1.2.3.4",
         Verdict::Valid},
        {"eth.src == 00:1b:21:3a:bc:de or eth.src == 00-1b-21-3a-bc-de or eth.src == "
         "001b.213a.bcde",
         Verdict::Valid},
        {"http.host == example.com and http.host == 80 and http.host == True", Verdict::Valid},
        {"http.host == \"\\x48\\110\\u00e9\\U0001F600\\\\\\\"\\a\\b\\f\\n\\r\\t\\v\"",
         Verdict::Valid},
        {"http.host == r\"a\\d\\\"\"", Verdict::Valid},
        {"frame.time >= \"2020-07-04T12:34:56\"", Verdict::Valid},
        {"frame.len > 10 and frame.len > 012 and frame.len > 0xa and frame.len > '\\x0a'",
         Verdict::Valid},
        {"ip.proto == tcp.flags.syn", Verdict::Valid},
        {"(tcp.port == 80)", Verdict::Valid},
        {"  tcp  ", Verdict::Valid},
        {".tcp", Verdict::Valid},
    };
    for (const auto& c : cases) {
        const auto analysis = mAnalyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.verdict, c.verdict)
            << c.filter << ": " << analysis.error.message << " at " << analysis.error.begin;
    }
}

struct ErrorCase {
    const char* filter;
    Verdict verdict;
    std::size_t begin;
    std::size_t length;
    const char* message;
};

TEST_F(FilterAnalyzerTest, NamesTheFirstErrorAsTheCompilerDoes) {
    const ErrorCase cases[] = {
        // The end of the text, where typing on can still make the filter valid.
        {"tcp.port ==", Verdict::Incomplete, 11, 0, "Unexpected end of filter expression."},
        {"(tcp", Verdict::Incomplete, 4, 0, "Unexpected end of filter expression."},
        {"tcp and", Verdict::Incomplete, 7, 0, "Unexpected end of filter expression."},
        {"tcp.port in {80", Verdict::Incomplete, 15, 0, "Unexpected end of filter expression."},
        {"tcp.port in {80,", Verdict::Incomplete, 16, 0, "Unexpected end of filter expression."},
        {"any tcp", Verdict::Incomplete, 7, 0, "Unexpected end of filter expression."},
        {"len(", Verdict::Incomplete, 4, 0, "Unexpected end of filter expression."},
        {"\"abc", Verdict::Incomplete, 4, 0, "The final quote was missing from a quoted string."},
        {"http.host == '", Verdict::Incomplete, 14, 0,
         "The final quote was missing from a character"},
        {"tcp[0", Verdict::Incomplete, 5, 0, "The right bracket was missing from a slice."},
        {"tcp[0,", Verdict::Incomplete, 6, 0, "The right bracket was missing from a slice."},
        {"tcp.port == ${tcp.po", Verdict::Incomplete, 0, 0, "in the middle of a macro"},
        {"tcp.port#", Verdict::Incomplete, 9, 0, "Unexpected end"},
        {"tcp.po", Verdict::Incomplete, 0, 6, "tcp.po is neither a field nor a protocol name."},
        {"tcp.", Verdict::Incomplete, 3, 1, "\".\" was unexpected in this context."},
        {"tcp an", Verdict::Incomplete, 4, 2, "\"an\" was unexpected"},
        {"tcp.port =", Verdict::Incomplete, 9, 1, "\"=\" was unexpected"},
        {"ip.proto == T", Verdict::Incomplete, 12, 1, "cannot be found among the possible values"},
        {"eth.type == 0x", Verdict::Incomplete, 12, 2, "\"0x\" cannot be found"},
        {"tcp.flags.syn == Tr", Verdict::Incomplete, 17, 2, "cannot be found"},
        // Syntax.
        {"tcp udp", Verdict::Invalid, 4, 3, "\"udp\" was unexpected in this context."},
        {"tcp or or", Verdict::Invalid, 7, 2, "\"or\" was unexpected in this context."},
        {"()", Verdict::Invalid, 1, 1, "\")\" was unexpected in this context."},
        {"(tcp))", Verdict::Invalid, 5, 1, "\")\" was unexpected in this context."},
        {"== 80", Verdict::Invalid, 0, 2, "\"==\" was unexpected in this context."},
        {"tcp.port 80", Verdict::Invalid, 9, 2, "\"80\" was unexpected in this context."},
        {"all_eq", Verdict::Invalid, 0, 6, "\"all_eq\" was unexpected in this context."},
        {"tcp.port in {80 443}", Verdict::Invalid, 16, 3, "\"443\" was unexpected"},
        {"tcp.port in {80,}", Verdict::Invalid, 16, 1, "\"}\" was unexpected"},
        {"tcp.port in {}", Verdict::Invalid, 13, 1, "\"}\" was unexpected"},
        {"tcp.port in {80..}", Verdict::Invalid, 17, 1, "\"}\" was unexpected"},
        {"tcp.port in 80", Verdict::Invalid, 12, 2, "\"80\" was unexpected"},
        {"tcp.port in", Verdict::Incomplete, 11, 0, "Unexpected end"},
        {"tcp.port not", Verdict::Incomplete, 12, 0, "Unexpected end"},
        {"any tcp.port not tcp", Verdict::Invalid, 13, 3, "\"not\" was unexpected"},
        {"tcp.port not tcp", Verdict::Invalid, 13, 3, "\"tcp\" was unexpected"},
        {"any tcp.port tcp", Verdict::Invalid, 13, 3, "\"tcp\" was unexpected"},
        {"any tcp.port", Verdict::Incomplete, 12, 0, "Unexpected end"},
        {"tcp.port#[1", Verdict::Incomplete, 11, 0, "The right bracket was missing"},
        {"tcp.port#[a] == 1", Verdict::Invalid, 10, 1, "\"a\" is not a valid number."},
        {"tcp.port#[1 2] == 1", Verdict::Invalid, 10, 3, "\"1 2\" is not a valid range."},
        {"tcp[0]] == 0", Verdict::Invalid, 6, 1, "\"]\" was unexpected"},
        {"tcp.port == ${ip}", Verdict::Invalid, 12, 5, "macro 'ip' does not exist"},
        {"tcp.port == ${tcp.port} || ip.ttl#2 == 1", Verdict::Invalid, 12, 11,
         "macro 'tcp.port' does not exist"},
        {"tcp.port == ${tcp.port} || http.host == \"#\"", Verdict::Invalid, 12, 11,
         "macro 'tcp.port' does not exist"},
        {"${tcp.port}", Verdict::Incomplete, 2, 8,
         "tcp.port is neither a field nor a protocol name."},
        {"1 + ip.ttl == 3", Verdict::Invalid, 0, 1, "Constant arithmetic expression"},
        {"eth.src + 1 == 1", Verdict::Invalid, 0, 7, "FT_BYTES cannot +."},
        {"tcp & 1", Verdict::Invalid, 0, 3, "FT_PROTOCOL cannot &."},
        {"http.host == eth.src", Verdict::Invalid, 13, 7, "are not of compatible types."},
        {"eth.src == tcp", Verdict::Incomplete, 11, 3, "are not of compatible types."},
        {"6lowpan.code == Tex", Verdict::Invalid, 16, 3, "\"Tex\" cannot be found"},
        {"tcp.port == --1", Verdict::Invalid, 13, 1, "\"-\" was unexpected"},
        {"tcp.port == 80 @", Verdict::Invalid, 15, 1, "\"@\" was unexpected"},
        {"tcp ^", Verdict::Invalid, 4, 1, "\"^\" was unexpected"},
        {"http.host == a=b", Verdict::Invalid, 14, 1, "\"=\" was unexpected"},
        {"tcp.port || | tcp", Verdict::Invalid, 12, 1, "\"|\" was unexpected"},
        {"tcp $ udp", Verdict::Invalid, 4, 1, "\"$\" was unexpected"},
        {"tcp.port == $", Verdict::Incomplete, 12, 1, "\"$\" was unexpected"},
        {"http.host == \xc3\xa9", Verdict::Invalid, 13, 1, "Non-printable ASCII characters"},
        {"tcp.port # 2 == 1", Verdict::Invalid, 10, 1, "Expected digit or \"[\", not \" \""},
        {"tcp.port#a", Verdict::Invalid, 9, 1, "Expected digit or \"[\", not \"a\""},
        {"tcp[] == 00", Verdict::Invalid, 4, 1, "\"]\" was unexpected"},
        {"tcp[0,] == 00", Verdict::Invalid, 6, 1, "\"]\" was unexpected"},
        {"tcp[a] == 00", Verdict::Invalid, 4, 1, "\"a\" is not a valid number."},
        {"tcp[1:2:3] == 00", Verdict::Invalid, 4, 5, "\"1:2:3\" is not a valid range."},
        {"tcp[0-] == 00", Verdict::Invalid, 4, 2, "\"0-\" is not a valid range."},
        {"tcp[0] tcp", Verdict::Invalid, 7, 3, "\"tcp\" was unexpected"},
        {"tcp[0]#2 == 1", Verdict::Invalid, 6, 1, "\"#\" was unexpected"},
        {"{tcp.port == 1", Verdict::Invalid, 10, 2, "\"==\" was unexpected"},
        {"len(tcp tcp) == 1", Verdict::Invalid, 8, 3, "\"tcp\" was unexpected"},
        {"(tcp udp)", Verdict::Invalid, 5, 3, "\"udp\" was unexpected"},
        {"http.host == \"\\q\"", Verdict::Invalid, 14, 2, "\\q is not a valid character escape"},
        {"http.host == \"\\777\"", Verdict::Invalid, 14, 4, "\\777 is larger than 255."},
        {"http.host == \"\\u12\"", Verdict::Invalid, 14, 4, "not a valid universal character name"},
        {"http.host == 'ab'", Verdict::Invalid, 13, 4, "'ab' is too long to be a valid character"},
        {"http.host == ''", Verdict::Invalid, 13, 2, "'' is not a valid character constant."},
        {"ip.ttl == '\\n'", Verdict::Invalid, 10, 4, "is too long to be a valid character"},
        {"tcp.port == ${tcp.prot}", Verdict::Invalid, 12, 11, "macro 'tcp.prot' does not exist"},
        {"tcp.port == ${tcp}", Verdict::Invalid, 12, 6, "macro 'tcp' does not exist"},
        {"tcp.prot.", Verdict::Invalid, 8, 1, "\".\" was unexpected"},
        {"eth.src == ff:", Verdict::Incomplete, 13, 1, "\":\" was unexpected"},
        {"eth.src == ff: or tcp", Verdict::Invalid, 13, 1, "\":\" was unexpected"},
        {"eth.src == ff:ff:f", Verdict::Incomplete, 16, 2, "\":f\" was unexpected"},
        {"ip.src == 1:2:3:4:5:6:7:8:9", Verdict::Invalid, 25, 2, "\":9\" was unexpected"},
        {"http.host == a:b", Verdict::Incomplete, 14, 2, "\":b\" was unexpected"},
        {"http.host == a:b or tcp", Verdict::Invalid, 14, 2, "\":b\" was unexpected"},
        {"eth.src == 0:1b:21:3a:bc:de or tcp", Verdict::Invalid, 12, 3, "\":1b\" was unexpected"},
        // Names the catalogue does not hold.
        {"tcp.prot", Verdict::Invalid, 0, 8, "tcp.prot is neither a field nor a protocol name."},
        {"TCP.PORT", Verdict::Invalid, 0, 8, "TCP.PORT is neither a field nor a protocol name."},
        {"tcp.prot == 1", Verdict::Invalid, 0, 8,
         "Left side of \"==\" expression must be a field or function, not tcp.prot."},
        {"80 == tcp.port", Verdict::Invalid, 0, 2,
         "Left side of \"==\" expression must be a field"},
        {"\"a\" == http.host", Verdict::Invalid, 0, 3, "Left side of \"==\" expression"},
        {"tcp.prot in {1}", Verdict::Invalid, 0, 8, "Left side of \"in\" expression"},
        {"\"abc\"", Verdict::Invalid, 0, 5, "\"abc\" is neither a field nor a protocol name."},
        {"80", Verdict::Invalid, 0, 2, "80 is neither a field nor a protocol name."},
        {"foo(tcp) == 1", Verdict::Invalid, 0, 3, "Function 'foo' does not exist"},
        {"foo#2 == 1", Verdict::Invalid, 0, 3, "foo is not a valid field"},
        {"foo[0:2] == 00", Verdict::Invalid, 0, 3, "Range is not supported for entity foo"},
        {"foo#[1-2][0][1] == 00", Verdict::Invalid, 0, 3, "foo is not a valid field"},
        {"foo[0", Verdict::Incomplete, 5, 0, "The right bracket was missing"},
        {"tcp.prot & 1", Verdict::Invalid, 0, 8, "Constant arithmetic expression on the LHS"},
        // What a field's format cannot take.
        {"ip.proto contains 80", Verdict::Invalid, 0, 8,
         "ip.proto cannot participate in contains comparison."},
        {"ip.proto matches \"x\"", Verdict::Invalid, 0, 8, "cannot participate in matches"},
        {"tcp.flags.syn ~ \"x\"", Verdict::Invalid, 0, 13, "cannot participate in ~"},
        {"ip.proto == abc", Verdict::Invalid, 12, 3,
         "\"abc\" cannot be found among the possible values for ip.proto."},
        {"ip.ttl == abc", Verdict::Invalid, 10, 3, "\"abc\" is not a valid number."},
        {"ip.ttl == 6.0", Verdict::Invalid, 10, 3, "\"6.0\" is not a valid number."},
        {"ip.ttl == 09", Verdict::Invalid, 10, 2, "\"09\" is not a valid number."},
        {"ip.ttl == 1e3", Verdict::Invalid, 10, 3, "\"1e3\" is not a valid number."},
        {"ip.ttl == \"80\"", Verdict::Invalid, 10, 4, "ip.ttl cannot be converted from a string"},
        {"ip.proto == \"tc\"", Verdict::Invalid, 12, 4, "\"tc\" cannot be found among"},
        {"ip.proto in {TCP, bogus}", Verdict::Invalid, 18, 5, "\"bogus\" cannot be found"},
        {"ip.proto in {1..bogus}", Verdict::Invalid, 16, 5, "\"bogus\" cannot be found"},
        {"ip.ttl == {abc + 1} * 2", Verdict::Invalid, 11, 3, "\"abc\" is not a valid number."},
        {"ip.ttl & 0x", Verdict::Incomplete, 9, 2, "\"0x\" is not a valid number."},
        {"ip.ttl & 0x or tcp", Verdict::Invalid, 9, 2, "\"0x\" is not a valid number."},
        {"tcp.port c", Verdict::Incomplete, 9, 1, "\"c\" was unexpected"},
        {"tcp.flags.syn == yes", Verdict::Invalid, 17, 3,
         "\"yes\" cannot be found among the possible values for tcp.flags.syn."},
        {"tcp.flags.syn == true", Verdict::Invalid, 17, 4, "\"true\" cannot be found"},
        {"tcp.flags.syn == \"True\"", Verdict::Invalid, 17, 6, "\"True\" cannot be found"},
        {"tcp.flags.syn == -1", Verdict::Invalid, 18, 1, "FT_BOOLEAN cannot -."},
        {"tcp.flags.syn & 1", Verdict::Invalid, 0, 13, "FT_BOOLEAN cannot &."},
        {"http.host == a+b", Verdict::Invalid, 13, 1, "FT_STRING cannot +."},
        {"tcp + 1 == 1", Verdict::Invalid, 0, 3, "FT_PROTOCOL cannot +."},
        {"ip.proto == tcp", Verdict::Incomplete, 12, 3,
         "ip.proto and tcp are not of compatible types."},
        {"ip.proto == http.host", Verdict::Invalid, 12, 9, "are not of compatible types."},
        {"http.host == tcp", Verdict::Incomplete, 13, 3, "are not of compatible types."},
        {"ip.proto[0] == 01", Verdict::Invalid, 0, 8,
         "\"ip.proto\" is an integer and cannot be sliced into a sequence of bytes."},
        {"tcp.flags.syn[0] == 1", Verdict::Invalid, 0, 13, "is a Boolean and cannot be sliced"},
        {"http.host matches a", Verdict::Invalid, 18, 1, "Matches requires a double quoted string"},
        {"http.host matches 'x'", Verdict::Invalid, 18, 3, "Matches requires a double quoted"},
        // Functions.
        {"len(tcp)", Verdict::Incomplete, 0, 3, "You cannot test whether a function is present."},
        {"len(1) == 1", Verdict::Invalid, 4, 1, "Only fields can be used as parameter for len()"},
        {"upper(1) == \"a\"", Verdict::Invalid, 6, 1, "Only string type fields can be used"},
        {"max(1, 2) == 1", Verdict::Invalid, 4, 1, "Argument '1' is not valid for max()"},
        {"abs(1) == 1", Verdict::Invalid, 4, 1, "Need a field or field-like value on the LHS."},
        {"len(tcp, udp) == 1", Verdict::Invalid, 0, 3, "Function len can only accept 1 arguments."},
        {"max() == 1", Verdict::Invalid, 0, 3, "Function max needs at least 1 arguments."},
        {"max(ip.ttl, abc) == 1", Verdict::Invalid, 12, 3, "\"abc\" is not a valid number."},
        {"len(http.host)[0] == 1", Verdict::Invalid, 0, 3, "Return value of function \"len\""},
        {"count(tcp.port)[0] == 1", Verdict::Invalid, 0, 5, "Return value of function \"count\""},
        {"len(http.host[0:1]) == 1", Verdict::Invalid, 4, 14, "Only fields can be used"},
        {"lower(len(http.host)) == \"a\"", Verdict::Invalid, 6, 14, "Only string type fields"},
        {"abs(\"a\") == 1", Verdict::Invalid, 4, 3, "Need a field or field-like value"},
        // A syntax error comes before an earlier error of meaning, as in the compiler.
        {"ip.proto == abc and tcp udp", Verdict::Invalid, 24, 3, "\"udp\" was unexpected"},
    };
    for (const auto& c : cases) {
        const auto analysis = mAnalyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.verdict, c.verdict) << c.filter << ": " << analysis.error.message;
        EXPECT_EQ(analysis.error.begin, c.begin) << c.filter << ": " << analysis.error.message;
        EXPECT_EQ(analysis.error.length, c.length) << c.filter << ": " << analysis.error.message;
        EXPECT_NE(analysis.error.message.find(c.message), std::string::npos)
            << c.filter << ": " << analysis.error.message;
    }
}

// Filters at the edges of the language, each with the analyser's compiler's verdict on its own
// registry (accepted or refused; tshark 4.0.17). The analysis calls the accepted ones valid and
// the refused ones not valid.
TEST_F(FilterAnalyzerTest, AgreesWithTheCompilerAtTheEdges) {
    const std::pair<const char*, bool> cases[] = {
        {"ip.ttl == '\\x4'", true},
        {"ip.ttl == '\\xz'", false},
        {"ip.ttl == '\\u00e9'", true},
        {"ip.ttl == '\\U0001F600'", true},
        {"ip.ttl == '\\0'", true},
        {"ip.ttl == '\\777'", false},
        {"ip.ttl == '\\\\'", true},
        {"ip.ttl == '\\\"'", true},
        {"ip.ttl == '\\a'", true},
        {"ip.ttl == 'ab", false},
        {"http.host == \"\\x\"", false},
        {"http.host == \"\\xg\"", false},
        {"http.host == \"\\u00g0\"", false},
        {"http.host == \"\\U0001F60\"", false},
        {"http.host == \"\\08\"", true},
        {"http.host == \"a\\", false},
        {"http.host == r\"a\\\"b\"", true},
        {"http.host == r\"a", false},
        {"http.host == \"\\400\"", false},
        {"http.host == \"\\377\"", true},
        {"tcp.port == 0x1F", true},
        {"tcp.port == 0XAB", true},
        {"ip.ttl == 0b102", false},
        {"ip.ttl == 0xfg", false},
        {"ip.ttl == 08", false},
        {"ip.ttl == 07", true},
        {"ip.ttl == 0B11", true},
        {"ip.ttl == 00", true},
        {"ip.ttl == 1.", false},
        {"ip.ttl == .5", false},
        {"ip.ttl == 1e+5", false},
        {"ip.ttl == 1e-", false},
        {"ip.ttl == A", false},
        {"ip.ttl == -abc", false},
        {"ip.proto == -TCP", false},
        {"ip.proto == \"T\\x43P\"", true},
        {"ip.proto == r\"TCP\"", true},
        {"ip.proto in {\"TCP\", \"UDP\"}", true},
        {"tcp.flags.syn == \"set\"", true},
        {"tcp.flags.syn == r\"x\"", false},
        {"tcp.flags.syn in {True, False, 1}", true},
        {"tcp.flags.syn in {yes}", false},
        {"tcp.flags.syn == 0x1", true},
        {"ip.src == 1.2.3.4/24", true},
        {"ip.src == 1.2.3.4/", false},
        {"ipv6.src == fe80::/10", true},
        {"ipv6.src == ::", true},
        {"ipv6.src == 1:2:3:4:5:6:7:8", true},
        {"ipv6.src == 1:2:3:4:5:6:7::", true},
        {"ipv6.src == 1:2:3:4:5:6:1.2.3.4", true},
        {"ipv6.src == ::1.2.3.4.5", false},
        {"eth.src == 00:11:22:33:44:55", true},
        {"eth.src == 00.11.22.33.44.55", true},
        {"eth.src == aa-bb-cc-dd-ee-ff", true},
        {"eth.src == aabb.ccdd.eeff", true},
        {"eth.src == aa:bb-cc", false},
        {"eth.src == a:b", false},
        {"tcp.port > 1 && tcp.port < 2 || tcp.port >= 3 and not tcp.port <= 4", true},
        {"http.host ~ \"x\" and http.host matches r\"y\"", true},
        {"http.host contains 41:42", true},
        {"http.host == eth.src", false},
        {"ip.proto == eth.type", true},
        {"ip.proto == tcp.flags", true},
        {"http.host == ip.proto", false},
        {"eth.src == tcp", false},
        {"tcp == ip", true},
        {"http.host == http", false},
        {"tcp.flags.syn == tcp.flags.ack", true},
        {"tcp.flags.syn == http.host", false},
        {"ip.ttl + 1 == 2", true},
        {"ip.ttl * 2 == 2", true},
        {"ip.ttl / 2 == 2", true},
        {"ip.ttl % 2 == 2", true},
        {"http.host * 2 == \"a\"", false},
        {"http.host & 1", false},
        {"tcp.flags.syn + 1 == 1", false},
        {"tcp * 2 == 1", false},
        {"tcp & 1", false},
        {"eth.src & ff:ff:ff:00:00:00", true},
        {"eth.src + 1 == 1", false},
        {"{ip.ttl + 1} * 2 == 4", true},
        {"-ip.ttl == -1", true},
        {"1 + 2 == 3", false},
        {"1 + ip.ttl == 3", false},
        {"\"a\" + \"b\" == \"ab\"", false},
        {"len(http.host) + 1 == 2", true},
        {"len(http.host)[0] == 1", false},
        {"len(tcp)[0:1] == 00", false},
        {"count(tcp.port) == 1", true},
        {"count(1) == 1", false},
        {"string(1) == \"1\"", false},
        {"lower(1) == \"a\"", false},
        {"upper(\"a\") == \"A\"", false},
        {"min() == 1", false},
        {"min(1) == 1", false},
        {"min(tcp.port, 1) == 1", true},
        {"abs(tcp.port) == 1", true},
        {"abs(-tcp.port) == 1", true},
        {"abs() == 1", false},
        {"len(a) == 1", false},
        {"len(\"a\") == 1", false},
        {"len('a') == 1", false},
        {"len(${tcp.port}) == 1", false},
        {"len(len(http.host)) == 1", false},
        {"len() == 1", false},
        {"len(tcp,) == 1", false},
        {"len(tcp", false},
        {"len(tcp,", false},
        {"max(tcp.port,", false},
        {"tcp.port#0 == 1", true},
        {"tcp.port#12 == 1", true},
        {"tcp.port#[1,2] == 1", true},
        {"tcp.port#[1:2,4-] == 1", false},
        {"tcp.port#[] == 1", false},
        {"tcp.port#[ 1 ] == 1", true},
        {"tcp.port#[1", false},
        {"tcp.port#[1,", false},
        {"tcp.port#-1 == 1", false},
        {"tcp.port##1 == 1", false},
        {"tcp[0:2,3] == 00:01:02", true},
        {"tcp[+1] == 00", true},
        {"tcp[:] == 00", true},
        {"tcp[1 : 2] == 00:01", true},
        {"tcp[1 2] == 00", false},
        {"tcp[1,,2] == 00", false},
        {"tcp[${tcp.port}] == 00", false},
        {"tcp[0][1] == 00", true},
        {"ip.ttl[0] == 01", false},
        {"ip.ttl#2[0] == 01", false},
        {"ip.ttl#[1-2][0] == 01", false},
        {"${tcp.port}[0] == 00", false},
        {"${ip.ttl}", false},
        {"${tcp.port} == ${tcp.srcport}", true},
        {"${tcp.port", false},
        {"${", false},
        {"${}", false},
        {"${tcp.port}}", false},
        {"tcp.port in {1 .. 2, 3..4}", true},
        {"tcp.port in {1..2..3}", false},
        {"tcp.port in {-1..1}", true},
        {"tcp.port in {tcp.srcport}", true},
        {"tcp.port in {tcp.srcport + 1}", false},
        {"ip.ttl in {abc}", false},
        {"ip.ttl in {1, abc..2}", false},
        {"ip.ttl not in {1}", true},
        {"ip.ttl not tcp", false},
        {"tcp.port not", false},
        {"tcp.port not in", false},
        {"tcp.port in", false},
        {"tcp.port in {", false},
        {"any tcp.port in {1}", true},
        {"all tcp.port", false},
        {"any (tcp.port == 1)", false},
        {"any any tcp.port == 1", false},
        {"any not tcp.port == 1", false},
        {"not", false},
        {"!", false},
        {"!=", false},
        {"! !tcp", true},
        {"(not tcp)", true},
        {"((tcp) and (udp))", true},
        {"(tcp or) ", false},
        {"(tcp or", false},
        {"tcp or (udp", false},
        {"tcp && || udp", false},
        {"tcp and and udp", false},
        {"and tcp", false},
        {"or", false},
        {"tcp ! udp", false},
        {"tcp not udp", false},
        {"tcp.port == 1 == 2", false},
        {"tcp.port == (1)", false},
        {"tcp.port == {1", false},
        {"tcp.port == {}", false},
        {"{tcp.port", false},
        {"{}", false},
        {"{1} == 1", false},
        {"()tcp", false},
        {"tcp.port.", false},
        {".tcp.port == 1", true},
        {"..tcp", false},
        {"tcp..port", false},
        {"tcp.port..1", false},
        {"tcp.port == 1..2", false},
        {"tcp.port==1", true},
        {"tcp.port==-1", true},
        {"tcp.port!=1", true},
        {"tcp.port===1", true},
        {"tcp.port!==1", true},
        {"tcp.port>=1", true},
        {"tcp.port<=1", true},
        {"tcp.port<1", true},
        {"tcp.port>1", true},
        {"tcp.port=1", false},
        {"tcp.port=>1", false},
        {"tcp.port<>1", false},
        {"http.host ~= \"a\"", true},
        {"tcp.port eq1", false},
        {"tcp.port eq 1", true},
        {"tcp.port EQ 1", false},
        {"TCP", false},
        {"Tcp.port", false},
        {"AND", false},
        {"tcp AND udp", false},
        {"tcp | udp", false},
        {"tcp & udp", false},
        {"tcp && udp", true},
        {"tcp&&udp", true},
        {"tcp||udp", true},
        {"tcp.port&1", true},
        {"tcp.port & 1 == 1", true},
        {"tcp.port bitwise_and 1", true},
        {"tcp.port bitwise_and", false},
        {"tcp.port &", false},
        {"tcp.port +", false},
        {"tcp.port -", false},
        {"tcp.port *", false},
        {"tcp.port * * 1", false},
        {"tcp.port == 1 +", false},
        {"$", false},
        {"$$", false},
        {"tcp.port == $x", false},
        {"#", false},
        {"[", false},
        {"]", false},
        {"}", false},
        {",", false},
        {"tcp,", false},
        {"tcp.port == 1, 2", false},
        {"\"", false},
        {"'", false},
        {"r\"", false},
        {"r", false},
        {"rr\"a\"", false},
        {"tcp.port == R\"a\"", false},
        {"http.host == r\"\\d\"", true},
        {"http.host == \"\\d\"", false},
        {"http.host == \"é\"", true},
        {"http.host == 'é'", false},
        {"é", false},
        {"tcp", true},
    };
    for (const auto& [filter, accepted] : cases) {
        const auto analysis = mAnalyzer.Analyze(filter);
        EXPECT_EQ(analysis.verdict == Verdict::Valid, accepted)
            << filter << ": " << analysis.error.message;
    }
}

TEST_F(FilterAnalyzerTest, AnUnknownNameComesWithItsNearMatchesInEitherCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"TCP.PORT", "tcp.port"},       // folded
        {"tcp.prot == 1", "tcp.port"},  // a transposition
        {"Tcp.Port", "tcp.port"},       // mixed case
        {"tcp.port == ${tcp.prot}", "tcp.port"},
        {"6lowpan.patern", "6lowpan.pattern"},
        {"6lowpan.HopLimt", "6lowpan.HopLimit"},  // capitals of its own
    };
    for (const auto& [filter, nearest] : cases) {
        const auto analysis = mAnalyzer.Analyze(filter);
        ASSERT_FALSE(analysis.error.nearMatches.empty()) << filter;
        EXPECT_EQ(analysis.error.nearMatches.front()->Designator(), nearest) << filter;
    }
    EXPECT_TRUE(mAnalyzer.Analyze("zzzzzzzzzz").error.nearMatches.empty());
}

TEST_F(FilterAnalyzerTest, CutsTheTextIntoTokensWithTheirDefinitions) {
    const std::string filter =
        "not ip.proto == TCP && tcp[0:2] contains 00:01 || len(http.host) in {1..2} and "
        "tcp.port#2 & 0x1f != ${tcp.port} - {1 * 2}, \"s\" r\"r\" 'c' True 10.0.0.1 word ";
    const auto analysis = mAnalyzer.Analyze(filter);
    std::vector<std::pair<Kind, std::string>> tokens;
    for (const auto& token : analysis.tokens) {
        ASSERT_LE(token.begin + token.length, filter.size());
        tokens.emplace_back(token.kind, filter.substr(token.begin, token.length));
    }
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::Logical, "not"},
        {Kind::Field, "ip.proto"},
        {Kind::Comparison, "=="},
        {Kind::ValueName, "TCP"},
        {Kind::Logical, "&&"},
        {Kind::Protocol, "tcp"},
        {Kind::Slice, "["},
        {Kind::Slice, "0:2"},
        {Kind::Slice, "]"},
        {Kind::Comparison, "contains"},
        {Kind::Bytes, "00:01"},
        {Kind::Logical, "||"},
        {Kind::Function, "len"},
        {Kind::Parenthesis, "("},
        {Kind::Field, "http.host"},
        {Kind::Parenthesis, ")"},
        {Kind::Keyword, "in"},
        {Kind::Set, "{"},
        {Kind::Number, "1"},
        {Kind::Set, ".."},
        {Kind::Number, "2"},
        {Kind::Set, "}"},
        {Kind::Logical, "and"},
        {Kind::Field, "tcp.port"},
        {Kind::Layer, "#2"},
        {Kind::Arithmetic, "&"},
        {Kind::Number, "0x1f"},
        {Kind::Comparison, "!="},
        {Kind::FieldReference, "${tcp.port}"},
        {Kind::Arithmetic, "-"},
        {Kind::Grouping, "{"},
        {Kind::Number, "1"},
        {Kind::Arithmetic, "*"},
        {Kind::Number, "2"},
        {Kind::Grouping, "}"},
    };
    ASSERT_GE(tokens.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tokens[i], expected[i]) << "token " << i;
    }
    // The parse ends at the comma; the definitions are the catalogue's own.
    EXPECT_EQ(analysis.verdict, Verdict::Invalid);
    EXPECT_EQ(analysis.tokens[1].definition, mCatalogue.Finder().Find("ip.proto"));
    EXPECT_EQ(analysis.tokens[3].definition, mCatalogue.Finder().Find("ip.proto"));
    EXPECT_EQ(analysis.tokens[5].definition,
              mCatalogue.Finder().Find("tcp", TokenFinder::Kind::Protocol));
}

TEST_F(FilterAnalyzerTest, KindsOfLiteralsOnTheRightOfAFieldOfTheDefaultFormat) {
    const std::pair<const char*, Kind> cases[] = {
        {"ip.src == 10.0.0.1", Kind::Address}, {"ip.src == 10.0.0.0/8", Kind::Address},
        {"ip.src == fe80::1", Kind::Address},  {"ip.src == 00:1b:21:3a:bc:de", Kind::Bytes},
        {"ip.src == 7a", Kind::Bytes},         {"ip.src == 0.1.0.d", Kind::Bytes},
        {"ip.src == 1.5", Kind::Number},       {"ip.src == 2e10", Kind::Number},
        {"ip.src == TRUE", Kind::Boolean},     {"ip.src == host.example", Kind::Literal},

        {"ip.src == 1.2.3.4444", Kind::Bytes}, {"ip.src == 1e", Kind::Bytes},
        {"ip.src == .e", Kind::Literal},

        {"ip.src == 1::2::3", Kind::Address},  {"ip.src == abc", Kind::Literal},
    };
    for (const auto& [filter, kind] : cases) {
        const auto analysis = mAnalyzer.Analyze(filter);
        ASSERT_EQ(analysis.tokens.size(), 3u) << filter;
        EXPECT_EQ(analysis.tokens[2].kind, kind) << filter;
    }
}

TEST_F(FilterAnalyzerTest, AnyBytesAnyLengthAreAnswered) {
    // The compiler's parser holds 99 symbols: 97 open brackets and a test; past them it drops
    // what it holds and parses the rest anew (98: the second closing bracket fails; 100,000
    // open brackets leave nothing after the last drop).
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "tcp" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    EXPECT_EQ(mAnalyzer.Analyze(nested(97)).verdict, Verdict::Valid);
    const auto deep = mAnalyzer.Analyze(nested(98));
    EXPECT_EQ(deep.verdict, Verdict::Invalid);
    EXPECT_EQ(deep.error.begin, 102u);
    EXPECT_EQ(mAnalyzer.Analyze(std::string(100000, '(')).verdict, Verdict::Valid);
    EXPECT_EQ(mAnalyzer.Analyze(std::string(100001, '(')).verdict, Verdict::Incomplete);
    std::string nots;
    for (int i = 0; i < 100000; ++i) nots += "not ";
    EXPECT_EQ(mAnalyzer.Analyze(nots + "tcp").verdict, Verdict::Valid);
    const std::string bytes("tcp\0\xff\x01 == 1", 12);
    const auto analysis = mAnalyzer.Analyze(bytes, 100);
    EXPECT_EQ(analysis.verdict, Verdict::Invalid);
    EXPECT_EQ(analysis.error.begin, 3u);
}

}  // namespace
