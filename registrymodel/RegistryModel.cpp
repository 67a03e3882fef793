// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
#include "RegistryModel.h"

#include <epan/epan.h>
#include <epan/proto.h>
#include <wiretap/wtap.h>
#include <wsutil/filesystem.h>
#include <wsutil/privileges.h>
#include <wsutil/report_message.h>
#include <wsutil/wslog.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "RegistryNative.h"

namespace registrymodel {

namespace {

// Where HOME and WIRESHARK_CONFIG_DIR point in a hermetic set-up: a path that does not exist.
constexpr const char* kNowhere = "/nonexistent/registrymodel-hermetic";

// Closed leads to Open or Failed, and Open leads to Ended. Failed and Ended are final, because
// libwireshark cannot be set up twice. gModel is non-null only while the stage is Open, and
// gFailure holds the text that Open throws again in stage Failed.
enum class Stage : std::uint8_t { Closed, Open, Failed, Ended };
Stage gStage = Stage::Closed;
RegistryModel* gModel = nullptr;
std::string gFailure;

void ReportFailure(const char* format, va_list arguments) {
    std::fputs("registrymodel: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
}
// The system's text of an errno value; libwireshark hands its own (negative) codes for capture
// files, which are named by number.
std::string ErrorText(int error) {
    // 2 reads as the system's "No such file or directory", -5 as "error -5".
    return error > 0 ? std::strerror(error) : "error " + std::to_string(error);
}
void ReportOpenFailure(const char* file, int error, gboolean) {
    std::fprintf(stderr, "registrymodel: cannot open %s: %s\n", file, ErrorText(error).c_str());
}
void ReportReadFailure(const char* file, int error) {
    std::fprintf(stderr, "registrymodel: cannot read %s: %s\n", file, ErrorText(error).c_str());
}
void ReportWriteFailure(const char* file, int error) {
    std::fprintf(stderr, "registrymodel: cannot write %s: %s\n", file, ErrorText(error).c_str());
}
void ReportCaptureFileFailure(const char* file, int error, gchar*) {
    std::fprintf(stderr, "registrymodel: capture file %s: %s\n", file, ErrorText(error).c_str());
}
void ReportCaptureFileDumpFailure(const char* file, int error, gchar*, int) {
    ReportCaptureFileFailure(file, error, nullptr);
}
void ReportCaptureFileWriteFailure(const char*, const char* file, int error, gchar*, guint32, int) {
    ReportCaptureFileFailure(file, error, nullptr);
}

// The entries are matched to the structure's members by position. Several members have the same
// signature, so a swapped pair would still compile and print the wrong kind of message. The table
// is static because libwireshark goes on using it after SetUp has returned.
const report_message_routines kReportRoutines = {
    ReportFailure,
    ReportFailure,
    ReportOpenFailure,
    ReportReadFailure,
    ReportWriteFailure,
    ReportCaptureFileFailure,
    ReportCaptureFileDumpFailure,
    ReportCaptureFileFailure,
    ReportCaptureFileWriteFailure,
    ReportCaptureFileFailure,
};

// Sets libwireshark up; throws std::runtime_error when it cannot.
void SetUp(const RegistryOptions& options) {
    // Comes before every libwireshark call here, so that none of them can have read the old
    // values. The last argument, 1, replaces values that are already set.
    if (!options.userConfiguration) {
        setenv("HOME", kNowhere, 1);
        setenv("WIRESHARK_CONFIG_DIR", kNowhere, 1);
    }
    // Logging first, as tshark does: without it libwireshark prints its debug messages too.
    ws_log_init("registrymodel", nullptr);
    // Records the real and effective user and group ids, so it must run before the next call drops
    // the special ones; afterwards there would be no difference left to record.
    init_process_policies();
    relinquish_special_privs_perm();
    // A non-null result is a message allocated by glib. It is copied and freed before the throw,
    // which would otherwise leak it.
    if (char* error = configuration_init("registrymodel", nullptr)) {
        std::string text = error;
        g_free(error);
        throw std::runtime_error("libwireshark configuration: " + text);
    }
    // Installed before wiretap and the dissectors are set up, so that problems they report already
    // have somewhere to go.
    init_report_message("registrymodel", &kReportRoutines);
    wtap_init(options.loadPlugins);
    if (!epan_init(nullptr, nullptr, options.loadPlugins)) {
        throw std::runtime_error("libwireshark: epan_init failed");
    }
    if (options.initializeAllPrefixes) proto_initialize_all_prefixes();
    // Has to follow epan_init, which registers the field types whose names the format table is
    // built from.
    PrepareFormats();
}

}  // namespace

RegistryModel& RegistryModel::Open(const RegistryOptions& options) {
    switch (gStage) {
        case Stage::Open:
            // Compared with the copy kept by the model. After an Open with loadPlugins false, a
            // plain Open() asks for the default true and throws.
            if (!(options == gModel->mOptions))
                throw std::logic_error("RegistryModel: already open with other options");
            return *gModel;
        case Stage::Failed:
            throw std::runtime_error(gFailure);
        case Stage::Ended:
            throw std::logic_error("RegistryModel: closed; libwireshark cannot be set up again");
        case Stage::Closed:
            break;
    }
    // A steady clock, so that a change of the system time during the set-up cannot distort the
    // measured duration.
    const auto start = std::chrono::steady_clock::now();
    try {
        SetUp(options);
    } catch (const std::exception& error) {
        // The first caller gets the original exception through the rethrow; later callers get a
        // std::runtime_error with the same text. The stage must change here, or the next Open
        // would try the set-up again.
        gStage = Stage::Failed;
        gFailure = error.what();
        throw;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // libwireshark is set up from here on: whatever happens, no second set-up.
    gStage = Stage::Failed;
    // Stored in advance, since no handler surrounds the allocation below: if it or the constructor
    // throws, later calls find this text and the stage Failed.
    gFailure = "RegistryModel: no memory for the model";
    gModel = new RegistryModel(options, seconds);
    gStage = Stage::Open;
    // Reached at most once per process, so the handler is registered once. If Close was called
    // earlier, the stage is no longer Open and the handler does nothing.
    std::atexit([] { Close(); });
    return *gModel;
}

void RegistryModel::Close() noexcept {
    if (gStage != Stage::Open) return;
    // The model goes first, because its iterators and remembered answers point into the registry
    // that epan_cleanup frees. The libraries then end in the reverse order of their set-up.
    delete gModel;
    gModel = nullptr;
    gStage = Stage::Ended;
    epan_cleanup();
    wtap_cleanup();
    free_progdirs();
}

// The table of by-name answers is made here, once, and every field iterator gets a reference to
// it; it therefore has to outlive them all.
RegistryModel::RegistryModel(const RegistryOptions& options, double setUpSeconds)
    : mOptions(options), mSetUpSeconds(setUpSeconds), mByName(std::make_unique<ByNameAnswers>()) {}

// Defined here because the header only declares RegistryIterator and ByNameAnswers, and the
// unique_ptr members need the complete types to delete them.
RegistryModel::~RegistryModel() = default;

std::optional<std::size_t> RegistryModel::FieldsRegisteredUnder(std::string_view filterName) const {
    // Every protocol of that filter name, by a walk of them all: the registry's own lookup by
    // filter name knows neither the protocols registered in name only nor the second of two that
    // share a name.
    std::optional<std::size_t> count;
    void* protocolCookie = nullptr;
    for (int id = proto_get_first_protocol(&protocolCookie); id >= 0;
         id = proto_get_next_protocol(&protocolCookie)) {
        const char* name = proto_get_protocol_filter_name(id);
        if (!name || filterName != name) continue;
        // Turns "no such protocol" into a count of 0 at the first match, so a protocol without
        // fields gives 0 and not an empty result. Counts add up over protocols that share the
        // name: 3 fields and 4 fields give 7.
        count = count.value_or(0);
        // Each protocol's field walk needs a cookie of its own; the outer walk continues from
        // protocolCookie.
        void* cookie = nullptr;
        for (header_field_info* field = proto_get_first_protocol_field(id, &cookie); field;
             field = proto_get_next_protocol_field(id, &cookie))
            ++*count;
    }
    return count;
}

KOSM::VResult RegistryModel::Reserved0() {
    return kNotImplemented;
}

KOSM::VResult RegistryModel::Reserved1() {
    return kNotImplemented;
}

KOSM::VResult RegistryModel::CreateDefinitionIterator(std::uint32_t selector, KOSM::VTokenType type,
                                                      KOSM::IDefinitionIterator** iterator) {
    // Checked before anything is made, so a refused call leaves no iterator behind.
    if (!iterator || selector != 0) return kBadArgument;
    try {
        std::unique_ptr<RegistryIterator> made;
        if (type == KOSM::kProtocolType)
            made = std::make_unique<ProtocolIterator>();
        else if (type == KOSM::kProtocolFieldType)
            made = std::make_unique<FieldIterator>(*mByName);
        else
            made = std::make_unique<EmptyIterator>();
        // Kept apart because made is empty after the move. This is the address the caller will
        // hand back, so it is the map's key as well.
        KOSM::IDefinitionIterator* handed = made.get();
        // The map owns the iterator from here on. If the insertion runs out of memory, the new
        // iterator is freed and the caller's pointer stays unwritten, since it is assigned only
        // afterwards.
        mIterators.emplace(handed, std::move(made));
        *iterator = handed;
        return KOSM::kSuccess;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

KOSM::VResult RegistryModel::ReleaseDefinitionIterator(KOSM::IDefinitionIterator* iterator) {
    // The pointer is only looked up as a key, so a null or foreign one is never dereferenced.
    // Erasing the entry destroys the iterator, together with the definitions it has handed out.
    return mIterators.erase(iterator) == 1 ? KOSM::kSuccess : kUnknownIterator;
}

}  // namespace registrymodel
