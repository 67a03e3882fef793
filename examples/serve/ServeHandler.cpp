#include "ServeHandler.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "PageFiles.h"
#include "Query.h"
#include "catalogue/TokenText.h"
#include "filter/FilterAnalyzer.h"
#include "filter/FilterText.h"

namespace tokencat::serve {

using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::FormatName;
using Halvik::Dorrant::IP::SuggestionKindName;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenFormat;
using Halvik::Dorrant::IP::TokenKindName;
using Halvik::Dorrant::IP::TokenType;
using Halvik::Dorrant::IP::TypeName;
using Halvik::Dorrant::IP::ValueText;
using Halvik::Dorrant::IP::VerdictName;

using Json = nlohmann::json;

namespace {

constexpr std::string_view kJson = "application/json; charset=utf-8";

// A request that cannot be answered as asked: its status and message.
struct Refusal {
    int status;
    std::string message;
    Json extra = Json::object();
};

Response JsonAnswer(int status, const Json& body) {
    // Invalid UTF-8 in a catalogue's texts (or echoed parameters) becomes U+FFFD.
    return {
        status, std::string(kJson), body.dump(-1, ' ', false, Json::error_handler_t::replace), {}};
}

Response ErrorAnswer(const Refusal& refusal) {
    Json body = refusal.extra;
    body["error"] = refusal.message;
    Response response = JsonAnswer(refusal.status, body);
    if (refusal.status == 405) response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
}

Json Text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json Token(const TokenDefinition& definition) {
    const auto& scope = definition.Scope();
    return {{"designator", Text(definition.Designator())},
            {"display_name", Text(definition.DisplayName())},
            {"kind", TypeName(definition.Type())},
            {"format", FormatName(definition.Format())},
            {"scope", scope ? Text(scope->Designator()) : Json(nullptr)}};
}

Json Tokens(const std::vector<std::shared_ptr<TokenDefinition>>& definitions) {
    Json list = Json::array();
    for (const auto& definition : definitions) list.push_back(Token(*definition));
    return list;
}

// The definition the token at the cursor is about (see ServeHandler.h): the token that holds
// the cursor, else the one that ends at it, else the last one before it; its own definition, or,
// for an operator or a value, that of the field it is compared with.
std::shared_ptr<TokenDefinition> CurrentDefinition(const std::vector<FilterAnalyzer::Token>& tokens,
                                                   std::size_t cursor) {
    using Kind = FilterAnalyzer::TokenKind;
    std::size_t at = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        if (token.begin > cursor) break;
        const std::size_t end = token.begin + token.length;
        if (cursor < end) {
            at = i;  // holds the cursor
            break;
        }
        at = i;  // ends at or before the cursor: the last such, unless a later one holds it
    }
    for (std::size_t i = at; i < tokens.size(); --i) {
        const auto& token = tokens[i];
        if (token.definition) return token.definition;
        switch (token.kind) {
            case Kind::Logical:
            case Kind::Parenthesis:
            case Kind::Function:
            case Kind::Separator:
            case Kind::Grouping:
                return nullptr;
            default:
                break;  // an operator, a value, a set or a slice: the field is before it
        }
    }
    return nullptr;
}

Json TokenOrNull(const std::shared_ptr<TokenDefinition>& definition) {
    return definition ? Token(*definition) : Json(nullptr);
}

// A value as its field's format reads it: the 32 bits unsigned where the format prints them in
// hexadecimal or octal first, signed otherwise.
Json ValueNumber(std::int32_t value, TokenFormat format) {
    const bool unsignedFirst = format == TokenFormat::Hexadecimal || format == TokenFormat::Octal ||
                               format == TokenFormat::HexadecimalDecimal;
    return unsignedFirst ? Json(static_cast<std::uint32_t>(value)) : Json(value);
}

// The near matches of text, each a token with its distance.
Json Near(const TokenFinder& finder, std::string_view text, std::size_t limit) {
    Json list = Json::array();
    for (const auto& match : finder.NearMatches(text, limit)) {
        Json token = Token(*match.definition);
        token["distance"] = match.distance;
        list.push_back(std::move(token));
    }
    return list;
}

// The parameters of one request, checked against what its endpoint takes.
class Parameters {
  public:
    Parameters(const Query& query, std::initializer_list<std::string_view> known) : mQuery(query) {
        for (const auto& [name, value] : query.Parameters()) {
            bool taken = false;
            for (const std::string_view k : known) taken = taken || k == name;
            if (!taken) throw Refusal{400, "unknown parameter '" + name + "'"};
        }
    }

    std::optional<std::string_view> Text(std::string_view name) const {
        const std::string* value = mQuery.Find(name);
        if (!value) return std::nullopt;
        if (value->size() > ServeHandler::kMaxText)
            throw Refusal{400, "parameter '" + std::string(name) + "' is longer than " +
                                   std::to_string(ServeHandler::kMaxText) + " bytes"};
        return *value;
    }

    std::string_view Required(std::string_view name) const {
        const auto value = Text(name);
        if (!value) throw Refusal{400, "missing parameter '" + std::string(name) + "'"};
        return *value;
    }

    std::size_t Count(std::string_view name, std::size_t absent, std::size_t most) const {
        const std::string* value = mQuery.Find(name);
        if (!value) return absent;
        std::size_t count = 0;
        const char* end = value->data() + value->size();
        const auto [at, error] = std::from_chars(value->data(), end, count);
        if (value->empty() || error != std::errc() || at != end)
            throw Refusal{400, "parameter '" + std::string(name) + "' takes a count, not '" +
                                   Shortened(*value) + "'"};
        if (count > most)
            throw Refusal{
                400, "parameter '" + std::string(name) + "' is at most " + std::to_string(most)};
        return count;
    }

    std::size_t Limit() const {
        return Count("limit", ServeHandler::kDefaultLimit, ServeHandler::kMaxLimit);
    }

    TokenFinder::Kind Kind() const {
        const std::string* value = mQuery.Find("kind");
        if (!value || *value == "any") return TokenFinder::Kind::Any;
        if (*value == "protocol") return TokenFinder::Kind::Protocol;
        if (*value == "field") return TokenFinder::Kind::Field;
        throw Refusal{
            400, "parameter 'kind' is any, protocol or field, not '" + Shortened(*value) + "'"};
    }

    bool Flag(std::string_view name) const {
        const std::string* value = mQuery.Find(name);
        if (!value || *value == "0") return false;
        if (*value == "1") return true;
        throw Refusal{400, "parameter '" + std::string(name) + "' is 0 or 1, not '" +
                               Shortened(*value) + "'"};
    }

    // A parameter as an error message quotes it: at most 64 bytes.
    static std::string Shortened(std::string_view text) {
        return text.size() <= 64 ? std::string(text) : std::string(text.substr(0, 64)) + "...";
    }

  private:
    const Query& mQuery;
};

// A token as /api/token answers it: with its value table (the first valueLimit values, and
// "values_total", the count of all) or its count of fields.
Json Detail(const TokenFinder& finder, const ValueTableReader& reader,
            const TokenDefinition& definition, std::size_t valueLimit, std::size_t extraFields) {
    Json token = Token(definition);
    if (definition.Type() == TokenType::Protocol) {
        token["fields"] = finder.FieldsOf(definition).size() + extraFields;
        return token;
    }
    VValueTableConsumer consumer;
    if (reader && reader(definition, consumer)) {
        Json values = Json::array();
        const TokenFormat format = definition.Format();
        const auto& all = *consumer.GetValueDefinitions();
        for (std::size_t at = 0; at < all.size() && at < valueLimit; ++at)
            values.push_back({{"value", ValueNumber(all[at]->ValueAsInt(), format)},
                              {"text", ValueText(all[at]->ValueAsInt(), format)},
                              {"name", Text(all[at]->Designator())}});
        token["values"] = std::move(values);
        token["values_total"] = all.size();
    }
    return token;
}

// /api/analyze's answer.
Json AnalysisAnswer(const FilterAnalyzer::Analysis& analysis, std::size_t cursor,
                    std::size_t offset, const TokenFinder& finder, const ValueTableReader& reader,
                    const std::function<std::size_t(const TokenDefinition&)>& extraFields) {
    Json tokens = Json::array();
    for (const auto& token : analysis.tokens)
        tokens.push_back({{"kind", TokenKindName(token.kind)},
                          {"start", token.begin},
                          {"length", token.length},
                          {"token", TokenOrNull(token.definition)}});
    Json error = nullptr;
    if (analysis.verdict != FilterAnalyzer::Verdict::Valid) {
        Json near = Json::array();
        for (const auto& match : analysis.error.nearMatches) near.push_back(TokenOrNull(match));
        error = {{"start", analysis.error.begin},
                 {"length", analysis.error.length},
                 {"message", analysis.error.message},
                 {"suggestions", std::move(near)}};
    }
    Json suggestions = Json::array();
    const auto& all = analysis.completion.suggestions;
    for (std::size_t at = std::min(offset, all.size()); at < all.size(); ++at) {
        const auto& suggestion = all[at];
        suggestions.push_back({{"kind", SuggestionKindName(suggestion.kind)},
                               {"text", suggestion.text},
                               {"detail", suggestion.detail},
                               {"token", TokenOrNull(suggestion.definition)}});
    }
    const auto current = CurrentDefinition(analysis.tokens, cursor);
    return {{"verdict", VerdictName(analysis.verdict)},
            {"error", std::move(error)},
            {"tokens", std::move(tokens)},
            {"completion",
             {{"start", analysis.completion.begin},
              {"length", analysis.completion.length},
              {"offset", offset},
              {"total", analysis.completion.total},
              {"suggestions", std::move(suggestions)}}},
            {"current", current ? Detail(finder, reader, *current, ServeHandler::kCurrentValues,
                                         extraFields(*current))
                                : Json(nullptr)}};
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& ServeHandler::SecurityHeaders() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
         "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    };
    return headers;
}

namespace {

std::string Unhyphenated(std::string_view designator) {
    std::string text(designator);
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

// The fields without a scope, each under the protocol its designator names (ServeHandler.h).
std::unordered_map<std::string, std::vector<std::shared_ptr<TokenDefinition>>> FieldsByName(
    const TokenFinder& finder) {
    using Kind = TokenFinder::Kind;
    std::unordered_map<std::string, std::string> alike;  // unhyphenated -> a protocol's designator
    for (const auto& protocol : finder.Complete("", SIZE_MAX, Kind::Protocol).matches)
        alike.emplace(Unhyphenated(*protocol->Designator()), *protocol->Designator());
    std::unordered_map<std::string, std::vector<std::shared_ptr<TokenDefinition>>> out;
    for (const auto& field : finder.Complete("", SIZE_MAX, Kind::Field).matches) {
        if (field->Scope() || field->Type() != TokenType::ProtocolField) continue;
        const std::string_view designator = *field->Designator();
        const std::string* owner = nullptr;
        for (std::size_t dot = designator.rfind('.');
             dot != std::string_view::npos && dot > 0 && !owner;
             dot = designator.rfind('.', dot - 1)) {
            const std::string_view prefix = designator.substr(0, dot);
            if (const auto protocol = finder.Find(prefix, Kind::Protocol)) {
                owner = protocol->Designator() ? &*protocol->Designator() : nullptr;
                if (owner) out[*owner].push_back(field);
                break;
            }
            const auto found = alike.find(Unhyphenated(prefix));
            if (found != alike.end()) {
                out[found->second].push_back(field);
                break;
            }
        }
    }
    return out;
}

}  // namespace

ServeHandler::ServeHandler(TokenFinder finder, ValueTableReader values)
    : mFinder(std::move(finder)),
      mValues(std::move(values)),
      mAnalyzer(mFinder, mValues),
      mExtraFields(std::make_shared<const ExtraFields>(FieldsByName(mFinder))) {}

const std::vector<std::shared_ptr<TokenDefinition>>& ServeHandler::ExtraFieldsOf(
    const TokenDefinition& protocol) const {
    static const std::vector<std::shared_ptr<TokenDefinition>> none;
    if (!mExtraFields || protocol.Type() != TokenType::Protocol || !protocol.Designator())
        return none;
    const auto found = mExtraFields->find(*protocol.Designator());
    return found == mExtraFields->end() ? none : found->second;
}

Response ServeHandler::Handle(std::string_view method, std::string_view target) const noexcept {
    try {
        try {
            return Route(method, target);
        } catch (const Refusal& refusal) {
            return ErrorAnswer(refusal);
        } catch (const QueryError& error) {
            return ErrorAnswer({400, error.what()});
        } catch (const std::exception& error) {
            return ErrorAnswer({500, std::string("internal error: ") + error.what()});
        }
    } catch (...) {
        // Not even the error could be made (memory ran out): a fixed answer that needs nothing.
        Response response;
        response.status = 500;
        return response;
    }
}

Response ServeHandler::Route(std::string_view method, std::string_view target) const {
    const Query query = Query::Parse(target);
    const std::string& path = query.Path();
    const PageFile* file = FindPageFile(path);
    static constexpr std::string_view kEndpoints[] = {
        "/api/complete", "/api/components", "/api/search", "/api/suggest",
        "/api/token",    "/api/fields",     "/api/analyze"};
    const bool api =
        std::find(std::begin(kEndpoints), std::end(kEndpoints), path) != std::end(kEndpoints);
    // An unknown path is 404 whatever the method: there is nothing there to allow.
    if (!file && !api && path != "/favicon.ico")
        throw Refusal{404, "no such path '" + Parameters::Shortened(path) + "'"};
    if (method != "GET")
        throw Refusal{405, "only GET is served, not '" + Parameters::Shortened(method) + "'"};
    if (path == "/favicon.ico") return {204, "", "", {}};
    if (file) {
        Parameters(query, {});
        return {200, std::string(file->contentType), std::string(file->body), {}};
    }

    if (path == "/api/complete") {
        const Parameters p(query, {"prefix", "limit", "fold", "kind"});
        const auto prefix = p.Required("prefix");
        const std::size_t limit = p.Limit();
        const auto letterCase =
            p.Flag("fold") ? TokenFinder::Case::Folded : TokenFinder::Case::Exact;
        const auto completion = mFinder.Complete(prefix, limit, p.Kind(), letterCase);
        return JsonAnswer(200,
                          {{"total", completion.total}, {"matches", Tokens(completion.matches)}});
    }
    if (path == "/api/components") {
        const Parameters p(query, {"prefix", "limit", "kind"});
        const auto prefix = p.Required("prefix");
        const std::size_t limit = p.Limit();
        const auto components = mFinder.CompleteComponents(prefix, limit, p.Kind());
        Json list = Json::array();
        for (const auto& component : components.components)
            list.push_back({{"text", component.text},
                            {"designator", component.designator},
                            {"below", component.below}});
        return JsonAnswer(200, {{"total", components.total}, {"components", std::move(list)}});
    }
    if (path == "/api/search") {
        const Parameters p(query, {"q", "limit", "within", "kind"});
        const auto words = p.Required("q");
        const std::size_t limit = p.Limit();
        const auto within = p.Text("within");
        const auto kind = p.Kind();
        if (within && !mFinder.Find(within, TokenFinder::Kind::Protocol))
            throw Refusal{404, "no protocol '" + Parameters::Shortened(*within) + "'",
                          Json{{"suggestions", Near(mFinder, *within, 5)}}};
        return JsonAnswer(200, {{"matches", Tokens(mFinder.Search(words, limit, kind, within))}});
    }
    if (path == "/api/suggest") {
        const Parameters p(query, {"text", "limit"});
        const auto text = p.Required("text");
        return JsonAnswer(200, {{"matches", Near(mFinder, text, p.Limit())}});
    }
    if (path == "/api/token") {
        const Parameters p(query, {"designator", "kind"});
        const auto designator = p.Required("designator");
        const auto definition = mFinder.Find(designator, p.Kind());
        if (!definition)
            throw Refusal{404, "no token '" + Parameters::Shortened(designator) + "'",
                          Json{{"suggestions", Near(mFinder, designator, 5)}}};
        return JsonAnswer(200, Detail(mFinder, mValues, *definition, SIZE_MAX,
                                      ExtraFieldsOf(*definition).size()));
    }
    if (path == "/api/analyze") {
        const Parameters p(query, {"filter", "cursor", "offset", "limit"});
        const auto filter = p.Required("filter");
        const std::size_t cursor =
            std::min(p.Count("cursor", filter.size(), SIZE_MAX), filter.size());
        const std::size_t offset = p.Count("offset", 0, SIZE_MAX);
        const std::size_t limit = p.Limit();
        const std::size_t asked = offset > SIZE_MAX - limit ? SIZE_MAX : offset + limit;
        const auto extra = [this](const TokenDefinition& d) { return ExtraFieldsOf(d).size(); };
        return JsonAnswer(200, AnalysisAnswer(mAnalyzer.Analyze(filter, cursor, asked), cursor,
                                              offset, mFinder, mValues, extra));
    }
    if (path == "/api/fields") {
        const Parameters p(query, {"protocol", "offset", "limit"});
        const auto designator = p.Required("protocol");
        const std::size_t offset = p.Count("offset", 0, SIZE_MAX);
        const std::size_t limit = p.Limit();
        const auto protocol = mFinder.Find(designator, TokenFinder::Kind::Protocol);
        if (!protocol)
            throw Refusal{404, "no protocol '" + Parameters::Shortened(designator) + "'",
                          Json{{"suggestions", Near(mFinder, designator, 5)}}};
        const auto fields = mFinder.FieldsOf(*protocol);
        const auto& extra = ExtraFieldsOf(*protocol);
        Json list = Json::array();
        auto it = fields.begin();
        for (std::size_t skipped = 0; skipped < offset && it != fields.end(); ++skipped) ++it;
        for (; it != fields.end() && list.size() < limit; ++it) list.push_back(Token(**it));
        const std::size_t from = offset > fields.size() ? offset - fields.size() : 0;
        for (std::size_t at = from; at < extra.size() && list.size() < limit; ++at)
            list.push_back(Token(*extra[at]));
        return JsonAnswer(200,
                          {{"total", fields.size() + extra.size()}, {"matches", std::move(list)}});
    }
    throw Refusal{500, "no answer for '" + Parameters::Shortened(path) + "'"};  // not reached
}

}  // namespace tokencat::serve
