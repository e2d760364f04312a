/*
 * Reads one line of a JSON log into a LogRecord and says in words why a line is refused. The line
 * is parsed as a stream of events, without building a tree: RecordReader follows the nesting depth
 * and the current key and writes the values it knows straight into the record. What a record must
 * hold depends on its kind, which may come after other fields, so the reader only notes wrong
 * types and missing fields, and readLogRecord judges them after the parse. A refused line leaves
 * the record cleared.
 */
#include "report/log_record.h"

#include <nlohmann/json.hpp>

namespace orbi {

namespace {

using Json = nlohmann::json;

// The fields the report reads; the rest of a record is passed over.
enum class Field {
    None,
    Run,
    Record,
    RunId,
    Time,
    Job,
    Port,
    Programmer,
    Files,
    Set,
    Socket,
    Device,
    Verdict,
    FailedStep,
    Reason,
    Seconds,
    Serial,
    Status,
};

struct FieldName {
    std::string_view name;
    Field field;
};

// Searched both ways: by name for each key of the record, and by field to name a mistyped one.
// That second search hands out name.data() as a C string, so the names must stay string literals.
constexpr FieldName kFields[] = {
    {"time", Field::Time},
    {"run_id", Field::RunId},
    {"record", Field::Record},
    {"run", Field::Run},
    {"set", Field::Set},
    {"socket", Field::Socket},
    {"device", Field::Device},
    {"verdict", Field::Verdict},
    {"seconds", Field::Seconds},
    {"failed_step", Field::FailedStep},
    {"reason", Field::Reason},
    {"serial", Field::Serial},
    {"job", Field::Job},
    {"port", Field::Port},
    {"programmer", Field::Programmer},
    {"files", Field::Files},
    {"status", Field::Status},
};

Field fieldNamed(std::string_view name) {
    for (const FieldName& f : kFields)
        if (f.name == name) return f.field;
    return Field::None;
}

std::optional<Verdict> verdictNamed(std::string_view name) {
    if (name == "passed") return Verdict::Passed;
    if (name == "failed") return Verdict::Failed;
    if (name == "unfinished") return Verdict::Unfinished;
    return std::nullopt;
}

// Takes the events of one line's parse into a LogRecord. Depth 1 is the record's own fields;
// below them only the entries of "files" (depth 3) and the number and "spent" of "serial"
// (depth 2) are read.
class RecordReader final : public nlohmann::json_sax<Json> {
public:
    explicit RecordReader(LogRecord& record) : r_(record) {}

    bool null() override { return scalar(); }
    bool boolean(bool v) override {
        if (depth_ == 2 && in_serial_ && serial_key_ == "spent") r_.serial_spent = v;
        return scalar();
    }
    bool number_integer(number_integer_t v) override { return integer(v); }
    bool number_unsigned(number_unsigned_t v) override {
        // The parser reports non-negative integers here and negative ones above. A value too large
        // for the signed type becomes -1, which the checks on set, socket and status treat as out
        // of range.
        return integer(
            v > static_cast<number_unsigned_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(v));
    }
    bool number_float(number_float_t v, const string_t&) override {
        if (!started()) return false;
        if (depth_ == 1 && field_ == Field::Seconds) r_.seconds = v;
        else if (depth_ == 1) mistyped();
        return true;
    }
    bool string(string_t& v) override {
        if (!started()) return false;
        if (depth_ == 1) topString(v);
        else if (depth_ == 3 && in_files_ && !r_.files.empty()) {
            // The strings belong to the entry opened last. An array nested in "files" also reaches
            // depth 3 but adds no entry, hence the test for an empty list.
            if (file_key_ == "file") r_.files.back().file = v;
            else if (file_key_ == "sha256") r_.files.back().sha256 = v;
        }
        return true;
    }
    bool binary(binary_t&) override { return scalar(); }

    bool start_object(std::size_t) override {
        if (depth_ == 1) {
            // Among the fields the report knows, only "serial" may hold an object. The brace at
            // depth 0 is the record's own and passes straight through to the count.
            in_serial_ = field_ == Field::Serial;
            if (!in_serial_) mistypedUnlessOpaque();
        } else if (depth_ == 2 && in_files_) {
            r_.files.emplace_back();
        }
        ++depth_;
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override {
        if (!started()) return false;
        if (depth_ == 1) {
            in_files_ = field_ == Field::Files;
            if (!in_files_) mistypedUnlessOpaque();
        }
        ++depth_;
        return true;
    }
    bool end_array() override { return leave(); }
    bool key(string_t& k) override {
        // Each level has its own key, so a "job" inside "serial" does not replace the record field
        // being read.
        if (depth_ == 1) field_ = fieldNamed(k);
        else if (depth_ == 2 && in_serial_) serial_key_ = k;
        else if (depth_ == 3 && in_files_) file_key_ = k;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        // The lexer stands past the last byte when the line ended before its value did.
        cut_off_ = position >= length_;
        return false;
    }

    // Must be called before the parse: with the length still 0, every syntax error would count as
    // a line cut off.
    void expectLength(std::size_t length) { length_ = length; }
    bool notObject() const { return not_object_; }
    bool cutOff() const { return cut_off_; }
    // The first field that has not the type its record kind gives it, or nullptr.
    const char* mistypedField() const { return mistyped_; }
    bool hasSet() const { return has_set_; }
    bool hasSocket() const { return has_socket_; }
    bool verdictKnown() const { return verdict_ok_; }
    bool hasVerdict() const { return has_verdict_; }

private:
    // False (and the line no object) for a value before the record's own brace.
    bool started() {
        if (depth_ == 0) not_object_ = true;
        return depth_ > 0;
    }
    bool leave() {
        --depth_;
        // The flags fall only on the way back to the record's own level. Closing one entry of
        // "files" goes from 3 to 2 and keeps them, so the next entry is still read.
        if (depth_ == 1) in_files_ = in_serial_ = false;
        return true;
    }
    bool scalar() {
        if (!started()) return false;
        if (depth_ == 1) mistypedUnlessOpaque();
        return true;
    }
    bool integer(std::int64_t v) {
        if (!started()) return false;
        if (depth_ == 2 && in_serial_ && serial_key_ == "number") r_.serial = v;
        if (depth_ != 1) return true;
        switch (field_) {
        case Field::Set:
            r_.set = v;
            has_set_ = true;
            break;
        case Field::Socket:
            // The range is tested before the cast, so a large value cannot be narrowed into a
            // valid socket. The -1 together with has_socket_ lets missingField tell a bad socket
            // from an absent one.
            r_.socket = v >= 1 && v <= kMaxSocket ? static_cast<int>(v) : -1;
            has_socket_ = true;
            break;
        case Field::Status: r_.status = v >= 0 && v <= 255 ? static_cast<int>(v) : -1; break;
        case Field::Seconds: r_.seconds = static_cast<double>(v); break;
        default: mistypedUnlessOpaque();
        }
        return true;
    }
    void topString(const std::string& v) {
        switch (field_) {
        case Field::Run:
            // An unknown value gives the kind Other, which readLogRecord accepts without further
            // checks.
            r_.kind = v == "start" ? RecordKind::RunStart
                      : v == "end" ? RecordKind::RunEnd
                                   : RecordKind::Other;
            break;
        case Field::Record:
            r_.kind = v == "part"  ? RecordKind::Part
                      : v == "set" ? RecordKind::Set
                                   : RecordKind::Other;
            break;
        case Field::RunId: r_.run_id = v; break;
        case Field::Time: r_.time = v; break;
        case Field::Job: r_.job = v; break;
        case Field::Port: r_.port = v; break;
        case Field::Programmer: r_.programmer = v; break;
        case Field::Device: r_.device = v; break;
        case Field::FailedStep: r_.failed_step = v; break;
        case Field::Reason: r_.reason = v; break;
        case Field::Verdict: {
            has_verdict_ = true;
            const std::optional<Verdict> verdict = verdictNamed(v);
            // An unknown word leaves the record's verdict at Passed, the value clear() gave it, so
            // the verdict of a part or set counts only when this flag is true.
            verdict_ok_ = verdict.has_value();
            if (verdict) r_.verdict = *verdict;
            break;
        }
        default: mistypedUnlessOpaque();
        }
    }
    // A field of ours with a value of another type; the fields we do not read may hold
    // anything.
    void mistypedUnlessOpaque() {
        // Only the first mistyped field is kept, and that is the one the fault names.
        if (field_ == Field::None || mistyped_) return;
        for (const FieldName& f : kFields)
            if (f.field == field_) mistyped_ = f.name.data();
    }
    void mistyped() { mistypedUnlessOpaque(); }

    LogRecord& r_;
    // The number of open braces and brackets. In {"files":[{"file":"a"}]} the outer brace makes it
    // 1, the bracket 2 and the inner brace 3, where "a" is read.
    int depth_ = 0;
    Field field_ = Field::None;
    bool in_files_ = false;
    bool in_serial_ = false;
    std::string file_key_;
    std::string serial_key_;
    bool not_object_ = false;
    bool cut_off_ = false;
    std::size_t length_ = 0;
    const char* mistyped_ = nullptr;
    bool has_set_ = false;
    bool has_socket_ = false;
    bool has_verdict_ = false;
    bool verdict_ok_ = false;
};

// The reader writes only the fields it meets, so anything not reset here would carry over from the
// previous line when a record is used again. A new field of LogRecord that the reader fills needs
// its reset here.
void clear(LogRecord& r) {
    r.kind = RecordKind::Other;
    for (std::string* text :
         {&r.run_id, &r.time, &r.job, &r.port, &r.programmer, &r.device, &r.failed_step, &r.reason})
        text->clear();
    r.files.clear();
    r.set = 0;
    r.socket = 0;
    r.verdict = Verdict::Passed;
    r.seconds.reset();
    r.serial.reset();
    r.serial_spent = false;
    r.status.reset();
}

bool onlyBlanks(std::string_view line) {
    // "\r" counts as blank because a line split at "\n" alone keeps it when the file has CRLF line
    // ends.
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// What a record of its kind must hold; nullptr when it does.
const char* missingField(const LogRecord& r, const RecordReader& reader) {
    const bool part = r.kind == RecordKind::Part;
    // The start and end records of a run have no required fields.
    if (!part && r.kind != RecordKind::Set) return nullptr;
    if (!reader.hasSet() || r.set < 1) return "no set number";
    if (part && !reader.hasSocket()) return "no socket";
    if (part && r.socket < 1) return "a socket out of range";
    if (!reader.hasVerdict()) return "no verdict";
    if (!reader.verdictKnown()) return "an unknown verdict";
    return nullptr;
}

}  // namespace

// Returns true for a usable record and for one of an unknown kind, which the caller can tell by
// its kind. `fault` is written only when the result is false.
bool readLogRecord(std::string_view line, LogRecord& record, std::string& fault) {
    clear(record);
    if (onlyBlanks(line)) {
        fault = "an empty line";
        return false;
    }
    RecordReader reader(record);
    reader.expectLength(line.size());
    bool parsed = false;
    try {
        // The last argument makes the parse strict: text after the closing brace fails the line.
        parsed = Json::sax_parse(line.data(), line.data() + line.size(), &reader,
                                 nlohmann::detail::input_format_t::json, true);
    } catch (const Json::exception&) {
        parsed = false;
    }
    if (!parsed) {
        // The reader may have filled some fields before the parse stopped.
        clear(record);
        fault = reader.notObject() ? "a JSON value that is no object"
                : reader.cutOff()  ? "cut off before its end"
                                   : "no JSON";
        return false;
    }
    // This comes before the other checks, so a record of another kind may use the same field names
    // with other types.
    if (record.kind == RecordKind::Other) return true;
    // A run id is 32 digits; a long one would be kept with each run.
    if (record.run_id.size() > kLongestRunId) {
        fault = "a run id of more than 64 characters";
        clear(record);
        return false;
    }
    // Types are judged before missing fields, so that "set":"3" is reported as the wrong type and
    // not as "no set number", which the check below would say.
    if (const char* field = reader.mistypedField()) {
        fault = std::string("\"") + field + "\" of the wrong type";
        clear(record);
        return false;
    }
    if (const char* missing = missingField(record, reader)) {
        fault = missing;
        clear(record);
        return false;
    }
    return true;
}

}  // namespace orbi
