/*
 * Goes through a job's lines for the files its commands read, and records the name, size and
 * SHA-256 of each. readJobFiles asks transmitted for the file of a line, which relies on
 * jobCommandOf to split the line and find its command. The content also goes through checkRecords,
 * and the first fault ends the walk.
 */
#include "console/job_files.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "console/parser.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/job_keys.h"
#include "records/command_table.h"
#include "records/sha256.h"
#include "transfer/record_check.h"

namespace orbi {

namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

// The file a job line sends, if it is a command that reads the file it names and names one.
std::optional<std::string> transmitted(const std::string& line, const CommandTable& commands) {
    const std::optional<JobCommand> c = jobCommandOf(line, commands);
    // The order matters: words[1] is touched only once the size shows that it exists.
    if (!c || !commands.row(c->index).has(trait::kReadsFile) || c->words.size() < 2 ||
        c->words[1].empty() || c->words[1] == "?")
        return std::nullopt;
    return c->words[1];
}

}  // namespace

std::optional<JobCommand> jobCommandOf(const std::string& line, const CommandTable& commands) {
    JobCommand c;
    // The first word exists from the start, so back() and words[0] are valid even for an empty
    // line.
    c.words.emplace_back();
    for (const char ch : tidyCommandLine(line)) {
        if (ch == ' ' || ch == ',') {
            c.words.emplace_back();
        } else {
            c.words.back().push_back(ch);
        }
    }
    std::string word = c.words[0];
    // Only this copy is put in capitals for the lookup. The unsigned char matters, as std::toupper
    // is undefined for negative values.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    const std::optional<int> index = commands.lookup(word);
    if (!index) return std::nullopt;
    c.index = *index;
    return c;
}

JobFiles readJobFiles(const JobFile& job, const CommandTable& commands, FileSystem& files) {
    JobFiles out;
    for (const std::string& line : job.answers) {
        const std::optional<std::string> name = transmitted(line, commands);
        if (!name) continue;
        if (std::any_of(out.files.begin(), out.files.end(),
                        [&](const FileFingerprint& f) { return f.file == *name; }))
            continue;
        std::string bytes;
        try {
            const std::unique_ptr<InputFile> in = files.openRead(*name);
            while (!in->atEnd()) {
                // An empty piece ends the loop too, so a read that yields nothing cannot spin
                // forever.
                const std::string piece = in->read(kReadPiece);
                if (piece.empty()) break;
                bytes += piece;
            }
        } catch (const PlatformError&) {
            // A file that fails, even midway, leaves neither an entry nor a fault.
            continue;
        }
        Sha256 sum;
        sum.add(bytes);
        out.files.push_back(
            FileFingerprint{*name, static_cast<long long>(bytes.size()), sum.hexDigest()});
        // The entry is already stored, so a faulty file is listed too.
        if (const std::optional<RecordFault> fault = checkRecords(bytes)) {
            out.fault = *name + " line " + std::to_string(fault->line) + ": " + fault->fault;
            return out;
        }
    }
    return out;
}

}  // namespace orbi
