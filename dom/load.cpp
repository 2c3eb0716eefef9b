// Strict loading: the checks pugixml leaves out, around one pugixml parse.
#include "dom/load.h"

#include "files/file_io.h"
#include "files/file_version.h"
#include "files/last_failure.h"
#include "files/process_key.h"
#include "dom/encoding.h"
#include "dom/well_formed.h"

#include <kestrix/base.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>


namespace kestrix::detail {
namespace {

// Comments, processing instructions and the doctype are kept so that a rewrite loses
// nothing, and so is white space that is all an element holds. The text was checked before
// (one root element, nothing outside it), so the fragment mode only keeps pugixml from
// looking for what is known to be there.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi |
                                 pugi::parse_comments | pugi::parse_doctype | pugi::parse_fragment |
                                 pugi::parse_ws_pcdata_single;

// 1-based line and column (in characters) of byte offset at in the UTF-8 text s.
void Place(std::string_view s, std::size_t at, LoadResult& r) {
    if (at > s.size()) at = s.size();
    int line = 1, column = 1;
    for (std::size_t i = 0; i < at; ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '\n' || (b == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80 && b != '\r') {
            ++column;
        }
    }
    r.line = line;
    r.column = column;
}

std::string ParseStatusText(pugi::xml_parse_status status, const char* fallback) {
    switch (status) {
        case pugi::status_unrecognized_tag: return "not well-formed: a tag of no known kind";
        case pugi::status_bad_pi: return "not well-formed: a bad declaration or processing instruction";
        case pugi::status_bad_comment: return "not well-formed: a bad comment";
        case pugi::status_bad_cdata: return "not well-formed: a bad CDATA section";
        case pugi::status_bad_doctype: return "not well-formed: a bad document type declaration";
        case pugi::status_bad_pcdata: return "not well-formed: bad text";
        case pugi::status_bad_start_element: return "not well-formed: a bad start tag";
        case pugi::status_bad_attribute: return "not well-formed: a bad attribute";
        case pugi::status_bad_end_element: return "not well-formed: a bad end tag";
        case pugi::status_end_element_mismatch: return "not well-formed: an end tag does not match its start tag";
        case pugi::status_no_document_element: return "not well-formed: no root element";
        default: return std::string("not well-formed: ") + fallback;
    }
}

// Text that is only white space between elements is layout and is dropped on load (the save
// writes its own), except where it is content: under xml:space="preserve" (the nearest
// xml:space decides; "default" ends it), in an element that holds text beside its other
// content (mixed content), and where it is all an element holds. A text that may hold any of
// them is parsed keeping such text, which is then dropped everywhere else.
bool SaysPreserve(std::string_view text) { return text.find("xml:space") != std::string_view::npos; }

// Whether a '>' ends its tag rather than standing in one of the tag's quoted values (where
// XML allows it; no value holds a '<').
bool EndsTag(std::string_view text, std::size_t gt) {
    const std::size_t open = text.rfind('<', gt);
    if (open == std::string_view::npos) return true;
    char quote = 0;
    for (std::size_t i = open; i < gt; ++i)
        if (quote ? text[i] == quote : text[i] == '"' || text[i] == '\'') quote = quote ? 0 : text[i];
    return quote == 0;
}

// Whether some character data follows a tag (or may: a comment or an instruction holding a
// '>' only has the text parsed the slower way, with the same result).
bool MayHoldText(std::string_view text) {
    for (std::size_t at = text.find('>'); at != std::string_view::npos; at = text.find('>', at)) {
        const std::size_t gt = at++;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
        if (at < text.size() && text[at] != '<' && EndsTag(text, gt)) return true;
    }
    return false;
}

bool OnlyBlanks(const char* s) {
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
    return true;
}

// Whether an element's white space text is content: it holds text that is not white space,
// or nothing but white space text.
bool BlanksAreContent(pugi::xml_node element) {
    bool other = false;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_cdata || (c.type() == pugi::node_pcdata && !OnlyBlanks(c.value()))) return true;
        if (c.type() != pugi::node_pcdata) other = true;
    }
    return !other;
}

void DropLayoutText(pugi::xml_node root) {
    struct Level {
        pugi::xml_node node;
        bool preserve;
    };
    std::vector<Level> stack{{root, false}};
    while (!stack.empty()) {
        Level level = stack.back();
        stack.pop_back();
        const bool keep = level.preserve || (level.node.type() == pugi::node_element && BlanksAreContent(level.node));
        for (pugi::xml_node c = level.node.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (c.type() == pugi::node_pcdata && !keep && OnlyBlanks(c.value())) {
                level.node.remove_child(c);
            } else if (c.type() == pugi::node_element) {
                bool preserve = level.preserve;
                if (pugi::xml_attribute space = c.attribute("xml:space")) {
                    if (std::strcmp(space.value(), "preserve") == 0) preserve = true;
                    else if (std::strcmp(space.value(), "default") == 0) preserve = false;
                }
                stack.push_back({c, preserve});
            }
            c = next;
        }
    }
}

LoadResult Failed(pugi::xml_document& doc, std::string reason, std::uint32_t code = BcStXmlError::kFail) {
    doc.reset();
    LoadResult r;
    r.code = code;
    r.reason = std::move(reason);
    return r;
}

// Texts this thread's check has found well-formed lately, by their size and hash: a host makes
// many calls on one unchanged data file, and each loads it whole; the same bytes get the same
// verdict, so the check of a large text is made once. Small texts are checked every time
// (their hash would cost about as much as the check). The hash is keyed with this process's
// secret, not the stable one of the file's version: anyone who knows the key can make a
// malformed text of the same size and hash as a well-formed one.
constexpr std::size_t kRememberFrom = 64 * 1024;
struct WellFormedTexts {
    struct Text {
        FileVersion version;
        int depth = 0;  // how deep its elements nest
    };
    std::array<Text, 8> texts{};
    std::size_t next = 0;
};
thread_local WellFormedTexts tWellFormed;

// Whether the text of version v was found well-formed lately; then *depth is its depth.
bool KnownWellFormed(const FileVersion& v, int* depth) {
    for (const WellFormedTexts::Text& known : tWellFormed.texts)
        if (known.version.known && known.version == v) {
            *depth = known.depth;
            return true;
        }
    return false;
}

void RememberWellFormed(const FileVersion& v, int depth) {
    tWellFormed.texts[tWellFormed.next] = {v, depth};
    tWellFormed.next = (tWellFormed.next + 1) % tWellFormed.texts.size();
}

// Loads a file's bytes, given in text, into doc. Text that is UTF-8 in the file is checked
// and parsed where it is: no copy of the file is made. With keep, the text is parsed in
// place and moved into *keep, which must outlive doc; parser faults are then not placed (the
// parse changes the text they would be placed in). Without keep the parser is given a copy.
LoadResult LoadText(std::string text, pugi::xml_document& doc, std::string* keep = nullptr) {
    doc.reset();
    std::string from, reason;
    if (!DecodeToUtf8InPlace(text, from, reason)) {
        LoadResult r = Failed(doc, reason);
        if (reason.rfind("unknown encoding", 0) != 0) Place(text, text.size(), r);
        return r;
    }

    // Also the check that the text is valid UTF-8, in the same pass.
    const HashKey* key = text.size() >= kRememberFrom ? ProcessHashKey() : nullptr;
    const bool remembered = key != nullptr;
    const FileVersion version = remembered ? VersionOf(text, *key) : FileVersion{};
    int depth = 0;
    if (!remembered || !KnownWellFormed(version, &depth)) {
        std::size_t at = CheckWellFormed(text, kMaxDepth, reason, nullptr, nullptr, from.c_str(), &depth);
        if (at != kWellFormed) {
            LoadResult r = Failed(doc, reason);
            Place(text, at, r);
            return r;
        }
        if (remembered) RememberWellFormed(version, depth);
    }

    const bool preserve = SaysPreserve(text) || MayHoldText(text);
    // (pugixml keeps only an element's one white space text while the single flag is set.)
    const unsigned flags = preserve ? (kParseFlags & ~pugi::parse_ws_pcdata_single) | pugi::parse_ws_pcdata : kParseFlags;
    pugi::xml_parse_result parsed;
    if (keep) {
        // The parser takes the last byte it is given for its terminator, as the zero it adds
        // to a copy: it is given the zero every string keeps after its text (growing the
        // string by one byte would double it), and writes only a zero there.
        *keep = std::move(text);
        text = std::string();
        parsed = doc.load_buffer_inplace(keep->data(), keep->size() + 1, flags, pugi::encoding_utf8);
    } else {
        parsed = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
    }
    const std::string& parsedText = keep ? *keep : text;
    if (!parsed) {
        if (parsed.status == pugi::status_out_of_memory)
            return Failed(doc, "out of memory", BcStXmlError::kOutOfMemory);
        LoadResult r = Failed(doc, ParseStatusText(parsed.status, parsed.description()));
        if (!keep) Place(text, static_cast<std::size_t>(parsed.offset > 0 ? parsed.offset : 0), r);
        return r;
    }
    if (preserve) DropLayoutText(doc);
    LoadResult r;
    r.ok = true;
    r.textSize = parsedText.size();
    r.depth = depth;
    return r;
}

std::string ReadFailureText(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return "file not found";
        case EISDIR:
        case EINVAL: return "not a regular file";
        case EACCES:
        case EPERM: return "permission denied";
        case ENOMEM: return "out of memory";
        default: return "the file cannot be read (" + std::string(std::strerror(err)) + ")";
    }
}

// Records why the text of the file at path did not load, where the fault is when it is known.
void RecordTextFailure(const std::string& path, const LoadResult& r) {
    FailureCause cause = FailureCause::kNotWellFormed;
    std::string detail = r.reason;
    if (r.code == BcStXmlError::kOutOfMemory) cause = FailureCause::kOther;
    else if (r.reason.rfind("unknown encoding", 0) == 0) cause = FailureCause::kNotReadable;
    else if (r.reason.rfind(kUsesDtdEntitiesReason, 0) == 0) {
        cause = FailureCause::kUsesDtdEntities;
        detail = "the reference " + r.reason.substr(std::strlen(kUsesDtdEntitiesReason));
    }
    const std::string prefix = "not well-formed: ";
    if (cause == FailureCause::kNotWellFormed && detail.rfind(prefix, 0) == 0) detail.erase(0, prefix.size());
    if (Failure* f = SetFailure(cause, path, 0, detail)) {
        f->line = r.line;
        f->column = r.column;
    }
}

const char* const kNoPath = "no path given";

}  // namespace

void ForgetWellFormedTexts() { tWellFormed = {}; }

LoadResult LoadXmlFile(const std::string& utf8Path, pugi::xml_document& doc, std::string* keep) {
    bool read = false;
    try {
        doc.reset();
        if (utf8Path.empty()) {
            SetFailure(FailureCause::kPathRefused, utf8Path, 0, kNoPath);
            return Failed(doc, "file not found");
        }
        std::string bytes;
        int err = 0;
        if (!ReadWholeFile(utf8Path, bytes, err)) {
            SetSystemFailure(utf8Path, err, false);
            LoadResult r = Failed(doc, ReadFailureText(err),
                                   err == ENOMEM ? BcStXmlError::kOutOfMemory : BcStXmlError::kFail);
            // A regular file whose bytes could not be read is there all the same: it must not
            // be replaced as if it were missing (its copy will fail, and so the save).
            r.fileExisted = IsRegularFile(utf8Path);
            return r;
        }
        read = true;
        LoadResult r = LoadText(std::move(bytes), doc, keep);
        if (keep && !r.ok) {
            // Rare: load the file again the plain way, which places the fault.
            keep->clear();
            keep->shrink_to_fit();
            if (ReadWholeFile(utf8Path, bytes, err)) r = LoadText(std::move(bytes), doc);
        }
        r.fileExisted = true;
        if (!r.ok) RecordTextFailure(utf8Path, r);
        return r;
    } catch (const std::bad_alloc&) {
        // The file is there all the same: a later save must keep its bytes first.
        LoadResult r = Failed(doc, "out of memory", BcStXmlError::kOutOfMemory);
        SetFailure(FailureCause::kOther, utf8Path, ENOMEM, "out of memory");
        r.fileExisted = read;
        return r;
    }
}

bool XmlFileHolds(const std::string& utf8Path, const std::vector<std::string>& path) {
    try {
        std::string text, from, reason;
        int err = 0;
        if (utf8Path.empty()) {
            SetFailure(FailureCause::kPathRefused, utf8Path, 0, kNoPath);
            return false;
        }
        if (!ReadWholeFile(utf8Path, text, err)) {
            SetSystemFailure(utf8Path, err, false);
            return false;
        }
        bool found = false;
        LoadResult r;
        r.code = BcStXmlError::kFail;
        if (!DecodeToUtf8InPlace(text, from, reason)) {
            if (reason.rfind("unknown encoding", 0) != 0) Place(text, text.size(), r);
        } else if (std::size_t at = CheckWellFormed(text, kMaxDepth, reason, &path, &found, from.c_str());
                   at != kWellFormed) {
            Place(text, at, r);
        } else {
            return found;
        }
        r.reason = reason;
        RecordTextFailure(utf8Path, r);
        return false;
    } catch (const std::bad_alloc&) {
        SetFailure(FailureCause::kOther, utf8Path, ENOMEM, "out of memory");
        return false;
    }
}

LoadResult LoadXmlBytes(std::string_view bytes, pugi::xml_document& doc) {
    try {
        return LoadText(std::string(bytes), doc);
    } catch (const std::bad_alloc&) {
        return Failed(doc, "out of memory", BcStXmlError::kOutOfMemory);
    }
}

}  // namespace kestrix::detail
