// Folio write and read against their physical limits, measured in the same run on the same
// file, so that the ratios hold on a noisy machine.
//
// The limits use pugixml directly (bench measures the parser itself on purpose; the library
// reaches it only through dom/): one load of the data file, one deep copy of the loaded tree
// standing for the build of the new one, and one save of that copy, made as durable as the
// library's own save (temporary file, flush, rename, folder flush); for reading, one load and a
// walk over every attribute. Peak memory is counted in-process (alloc_counter.h), against the
// memory pugixml needs to hold the loaded file.
//
// Flags of our own (before the Google Benchmark ones): --kx_dir=FOLDER for the data files
// (default: a fresh folder under the system's temporary folder), --kx_sizes=10,100,1000,5000,
// --kx_raw to see Google Benchmark's own output as well, --kx_instructions to run every operation
// once under callgrind (bench/instructions) instead of timing it.
#include "bench/alloc_counter.h"
#include "bench/folio_generator.h"
#include "tests/folio/folio_fixture.h"
#include "dom/encoding.h"
#include "dom/load.h"
#include "dom/well_formed.h"

#include <kestrix/base.h>
#include <kestrix/folio.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KESTRIX_BENCH_CALLGRIND 1
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using kestrix::bench::MeasurePeak;

namespace {

// As the library's loader parses (without its fragment mode, which only adds checks).
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments | pugi::parse_doctype;

struct Setup {
    int n = 0;
    fs::path source;  // the folio of n drawings as the library writes it
    std::uintmax_t fileSize = 0;
    std::string bytes;  // the source's bytes, for the work done from memory
    std::wstring middleTitle;  // the title of the drawing in the middle, as the source holds it
    std::unique_ptr<BcStTtInfo> folio;  // bound to work
    fs::path work;                      // the file the benchmarks of this n write
};

fs::path gDir;
std::vector<std::unique_ptr<Setup>> gSetups;

void Fail(const std::string& what) {
    std::fprintf(stderr, "kestrix bench: %s\n", what.c_str());
    std::exit(2);
}

std::string ReadBytes(const fs::path& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) Fail("cannot read " + path.string());
    char buf[1 << 16];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, got);
    std::fclose(f);
    return bytes;
}

void CopyFile(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// pugixml's save made durable as the library's save is: the limit of a safe save.
bool SaveDurably(const pugi::xml_document& doc, const fs::path& path) {
    fs::path temp = path;
    temp += ".limit-tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    pugi::xml_writer_file writer(f);
    doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    bool ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) return false;
    int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Calls f on every attribute of the document, in document order.
template <class F>
void ForEachAttribute(const pugi::xml_document& doc, F&& f) {
    pugi::xml_node n = doc.first_child();
    while (n) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) f(a);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) n = n.parent();
        if (n) n = n.next_sibling();
    }
}

std::size_t WalkAttributes(const pugi::xml_document& doc) {
    std::size_t total = 0;
    ForEachAttribute(doc, [&](pugi::xml_attribute a) { total += std::strlen(a.name()) + std::strlen(a.value()); });
    return total;
}

void Load(pugi::xml_document& doc, const fs::path& path) {
    if (!doc.load_file(path.c_str(), kParseFlags)) Fail("pugixml cannot load " + path.string());
}

// ----- the limits -----

void LoadOnce(const Setup* s) {
    pugi::xml_document doc;
    Load(doc, s->source);
    benchmark::DoNotOptimize(doc.first_child());
}

void LimitLoad(benchmark::State& state, const Setup* s) {
    for (auto _ : state) LoadOnce(s);
}

void LimitCopy(benchmark::State& state, const Setup* s) {
    pugi::xml_document loaded;
    Load(loaded, s->source);
    for (auto _ : state) {
        pugi::xml_document copy;
        copy.reset(loaded);
        benchmark::DoNotOptimize(copy.first_child());
    }
}

void LimitSave(benchmark::State& state, const Setup* s) {
    pugi::xml_document loaded;
    Load(loaded, s->source);
    pugi::xml_document copy;
    copy.reset(loaded);
    for (auto _ : state)
        if (!SaveDurably(copy, s->work)) Fail("pugixml cannot save " + s->work.string());
}

void LoadWalkOnce(const Setup* s) {
    pugi::xml_document doc;
    Load(doc, s->source);
    benchmark::DoNotOptimize(WalkAttributes(doc));
}

void LimitLoadWalk(benchmark::State& state, const Setup* s) {
    for (auto _ : state) LoadWalkOnce(s);
}

// pugixml's parse of the file's bytes from memory: what the strict check is held against.
void ParseOnce(const Setup* s) {
    pugi::xml_document doc;
    if (!doc.load_buffer(s->bytes.data(), s->bytes.size(), kParseFlags, pugi::encoding_utf8))
        Fail("pugixml cannot parse the bytes");
    benchmark::DoNotOptimize(doc.first_child());
}

void LimitParse(benchmark::State& state, const Setup* s) {
    for (auto _ : state) ParseOnce(s);
}

// The part of a read no record layout of wide strings can avoid: every value turned into a
// std::wstring that is kept until the end. Not a target; it shows how much of the read is
// that conversion.
void LoadWalkWideOnce(const Setup* s) {
    pugi::xml_document doc;
    Load(doc, s->source);
    std::vector<std::wstring> values;
    ForEachAttribute(doc, [&](pugi::xml_attribute a) { values.push_back(kestrix::FromUtf8(a.value())); });
    benchmark::DoNotOptimize(values.data());
}

void LimitLoadWalkWide(benchmark::State& state, const Setup* s) {
    for (auto _ : state) LoadWalkWideOnce(s);
}

// ----- the library -----

void WriteOnce(Setup* s) {
    if (s->folio->WriteDataToFile() != 1) Fail("folio write failed");
}

void FolioWrite(benchmark::State& state, Setup* s) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(s->work);
        state.ResumeTiming();
        WriteOnce(s);
    }
}

void FolioRewrite(benchmark::State& state, Setup* s) {
    CopyFile(s->source, s->work);
    for (auto _ : state) WriteOnce(s);
}

// The rewrite of a slightly changed folio: one drawing's title differs from the file's at
// every write.
void ChangeOneTitle(Setup* s, std::size_t round) {
    BcStFtInfo& e = s->folio->files[s->n / 2];
    e.docTitle = s->middleTitle + (round % 2 ? L" (2)" : L"");
}

void FolioRewriteOneChange(benchmark::State& state, Setup* s) {
    CopyFile(s->source, s->work);
    std::size_t round = 0;
    for (auto _ : state) {
        ChangeOneTitle(s, ++round);
        WriteOnce(s);
    }
    ChangeOneTitle(s, 0);
}

void ReadOnce(const Setup* s) {
    BcStTtInfo f;
    f.Init(s->source.wstring(), s->folio->nameTransContext);
    if (f.GetDataFromFile() != 1) Fail("folio read failed");
    benchmark::DoNotOptimize(f.files.GetSize());
}

void FolioRead(benchmark::State& state, Setup* s) {
    for (auto _ : state) ReadOnce(s);
}

// The first read of a file in this thread: the load's memory of texts it found well-formed
// forgotten before each one.
void FolioFirstRead(benchmark::State& state, Setup* s) {
    for (auto _ : state) {
        state.PauseTiming();
        kestrix::detail::ForgetWellFormedTexts();
        state.ResumeTiming();
        ReadOnce(s);
    }
}

// The strict check of IsXMLFileValid from memory: the encoding settled, then the one pass
// over the bytes that also looks for the data file's section.
bool CheckOnce(std::string& text) {
    static const std::vector<std::string> kSection{"VORLA", "SGTS", "SGT"};
    std::string from, reason;
    bool found = false;
    return kestrix::detail::DecodeToUtf8InPlace(text, from, reason) &&
           kestrix::detail::CheckWellFormed(text, kestrix::detail::kMaxDepth, reason, &kSection, &found,
                                            from.c_str()) == kestrix::detail::kWellFormed &&
           found;
}

void StrictCheckOnce(Setup* s) {
    if (!CheckOnce(s->bytes)) Fail("the strict check refused the folio");
}

void StrictCheck(benchmark::State& state, Setup* s) {
    for (auto _ : state) StrictCheckOnce(s);
}

void InsertEntry(benchmark::State& state, Setup* s) {
    BcStFtInfo extra = kestrix::bench::MakeDrawing(kestrix::bench::kFolioNumber, s->n + 1);
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<BcStTtInfo>(*s->folio);
        CopyFile(s->source, s->work);
        state.ResumeTiming();
        if (f->InsFt(-65534, extra) != 1) Fail("InsFt failed");
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}

// The drawing in the middle of the folio, bound to the work file (a copy of the source).
BcStFtInfo MiddleEntry(const Setup* s) {
    CopyFile(s->source, s->work);
    BcStFtInfo e = s->folio->files[s->n / 2];
    e.Init(s->work.wstring(), s->folio->nameTransContext);
    return e;
}

void EntryWriteOnce(BcStFtInfo& e) {
    if (e.WriteDataToFile() != 1) Fail("entry write failed");
}

void EntryWrite(benchmark::State& state, Setup* s) {
    BcStFtInfo e = MiddleEntry(s);
    for (auto _ : state) EntryWriteOnce(e);
}

void StepByStep(benchmark::State& state, Setup* s) {
    for (auto _ : state) {
        state.PauseTiming();
        CopyFile(s->source, s->work);
        state.ResumeTiming();
        if (kestrix::test::StepByStepFolioWrite(*s->folio) != 1) Fail("step-by-step write failed");
    }
}

// ----- memory -----

struct Memory {
    double loaded = 0;  // bytes pugixml holds for the loaded file
    double limitWrite = 0, write = 0, rewrite = 0, read = 0;
};
std::map<int, Memory> gMemory;

void MeasureMemory(Setup& s) {
    Memory m;
    {
        std::unique_ptr<pugi::xml_document> doc;
        m.loaded = static_cast<double>(MeasurePeak([&] {
                                           doc = std::make_unique<pugi::xml_document>();
                                           Load(*doc, s.source);
                                       }).kept);
    }
    m.limitWrite = static_cast<double>(MeasurePeak([&] {
                                           pugi::xml_document loaded, copy;
                                           Load(loaded, s.source);
                                           copy.reset(loaded);
                                           SaveDurably(copy, s.work);
                                       }).peak);
    fs::remove(s.work);
    m.write = static_cast<double>(MeasurePeak([&] { s.folio->WriteDataToFile(); }).peak);
    m.rewrite = static_cast<double>(MeasurePeak([&] { s.folio->WriteDataToFile(); }).peak);
    // Reading: the working memory beyond the records the host keeps afterwards.
    std::unique_ptr<BcStTtInfo> f;
    kestrix::bench::PeakOf r = MeasurePeak([&] {
        f = std::make_unique<BcStTtInfo>();
        f->Init(s.source.wstring(), s.folio->nameTransContext);
        f->GetDataFromFile();
    });
    m.read = static_cast<double>(r.peak - r.kept);
    gMemory[s.n] = m;
}

// ----- results -----

// Keeps the median of every benchmark (or its only run), by the name it was registered with.
class Collector : public benchmark::BenchmarkReporter {
public:
    explicit Collector(bool raw) : raw_(raw) {}
    bool ReportContext(const Context& context) override { return raw_ ? console_.ReportContext(context) : true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        if (raw_) console_.ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string& name = r.run_name.function_name;
            double ms = r.GetAdjustedRealTime() * Scale(r.time_unit);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") median_[name] = ms;
            } else {
                single_[name].push_back(ms);
            }
        }
        if (!raw_) std::fputc('.', stderr);
    }
    void Finalize() override {
        if (!raw_) std::fputc('\n', stderr);
    }
    // Milliseconds, or NaN when the benchmark did not run.
    double Ms(const std::string& name) const {
        if (auto it = median_.find(name); it != median_.end()) return it->second;
        auto it = single_.find(name);
        if (it == single_.end() || it->second.empty()) return std::nan("");
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    static double Scale(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond: return 1e-6;
            case benchmark::kMicrosecond: return 1e-3;
            case benchmark::kMillisecond: return 1.0;
            case benchmark::kSecond: return 1e3;
        }
        return 1.0;
    }
    bool raw_;
    benchmark::ConsoleReporter console_;
    std::map<std::string, double> median_;
    std::map<std::string, std::vector<double>> single_;
};

std::string Name(const char* what, int n) { return std::string(what) + "/" + std::to_string(n); }

std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string Size(std::uintmax_t bytes) {
    char buf[32];
    if (bytes >= 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else
        std::snprintf(buf, sizeof buf, "%.0f KB", static_cast<double>(bytes) / 1024.0);
    return buf;
}

// The worst ratio over all n; NaN while none was measured.
struct Worst {
    double ratio = std::nan("");
    int n = 0;
    void See(double r, int at) {
        if (!std::isnan(r) && (std::isnan(ratio) || r > ratio)) {
            ratio = r;
            n = at;
        }
    }
    bool Within(double target) const { return !std::isnan(ratio) && ratio <= target; }
    std::string Text() const { return std::isnan(ratio) ? "-" : Fixed(ratio, 2) + " (n=" + std::to_string(n) + ")"; }
};

// What every ratio must stay within.
struct Target {
    const char* name;
    double within;
};
constexpr Target kWriteTarget{"write", 1.3}, kRewriteTarget{"rewrite", 1.5}, kReadTarget{"read", 1.3},
    kMemoryTarget{"memory", 1.5}, kCheckTarget{"check", 0.3};

void PrintTable(const Collector& c) {
    std::printf("%6s %9s %9s %9s | %7s %7s %8s %7s %7s %7s %7s %7s %7s | %7s %7s %7s | %10s\n", "n", "file", "limW ms",
                "limR ms", "write", "rewrite", "rewrite1", "read", "readW", "readW1", "InsFt", "entry", "check", "memW", "memR",
                "memLimW",
                "step/ours");
    Worst write, rewrite, read, memory, check;
    for (const auto& s : gSetups) {
        const int n = s->n;
        double limW = c.Ms(Name("limit.load", n)) + c.Ms(Name("limit.copy", n)) + c.Ms(Name("limit.save", n));
        double limR = c.Ms(Name("limit.load_walk", n));
        double w = c.Ms(Name("write", n)) / limW, rw = c.Ms(Name("rewrite", n)) / limW;
        double rw1 = c.Ms(Name("rewrite1", n)) / limW;
        const double limWide = c.Ms(Name("limit.load_walk_wide", n));
        double rd = c.Ms(Name("read", n)) / limR, rdW = c.Ms(Name("read", n)) / limWide;
        double rdW1 = c.Ms(Name("read1", n)) / limWide;
        double ins = c.Ms(Name("InsFt", n)) / limW, entry = c.Ms(Name("entry", n)) / limW;
        double chk = c.Ms(Name("check", n)) / c.Ms(Name("limit.parse", n));
        double step = c.Ms(Name("step_by_step", n)) / c.Ms(Name("rewrite", n));
        const Memory& m = gMemory[n];
        double memW = std::max(m.write, m.rewrite) / m.loaded, memR = m.read / m.loaded;
        std::printf("%6d %9s %9s %9s | %7s %7s %8s %7s %7s %7s %7s %7s %7s | %7s %7s %7s | %10s\n", n,
                    Size(s->fileSize).c_str(), Fixed(limW, 2).c_str(), Fixed(limR, 2).c_str(), Fixed(w, 2).c_str(),
                    Fixed(rw, 2).c_str(), Fixed(rw1, 2).c_str(), Fixed(rd, 2).c_str(), Fixed(rdW, 2).c_str(),
                    Fixed(rdW1, 2).c_str(), Fixed(ins, 2).c_str(),
                    Fixed(entry, 2).c_str(), Fixed(chk, 2).c_str(), Fixed(memW, 2).c_str(), Fixed(memR, 2).c_str(),
                    Fixed(m.limitWrite / m.loaded, 2).c_str(), Fixed(step, 0).c_str());
        write.See(w, n);
        rewrite.See(std::max(rw, rw1), n);
        read.See(std::max(rdW, rdW1), n);
        memory.See(std::max(memW, memR), n);
        check.See(chk, n);
    }
    std::printf("ratios to the limit: write/rewrite/InsFt/entry against load+copy+save (limW), rewrite1 the rewrite "
                "with one title changed; read against "
                "load+walk (limR), readW against\nload+walk that also turns every value into a kept std::wstring "
                "(the read's limit; readW1 a first read, before the load has\nseen the file's bytes); check: the strict check of IsXMLFileValid from memory against pugixml's parse "
                "of the same bytes from memory; memW, memR: peak heap of the write\nand of the read (beyond the "
                "records it returns) per byte pugixml holds for the loaded file; memLimW the same for limW.\n");
    std::string growth;
    if (gSetups.size() >= 2) {
        const Setup& a = *gSetups[gSetups.size() - 2];
        const Setup& b = *gSetups.back();
        double k = static_cast<double>(b.n) / a.n;
        auto per = [&](const char* what) {
            return (c.Ms(Name(what, b.n)) / c.Ms(Name(what, a.n))) / k;
        };
        std::printf("growth n=%d -> %d, time per drawing (1.00 = linear): write %.2f, rewrite %.2f, read %.2f\n", a.n,
                    b.n, per("write"), per("rewrite"), per("read"));
    }
    std::string within, missed;
    for (auto [target, worst] : {std::pair<Target, const Worst*>{kWriteTarget, &write}, {kRewriteTarget, &rewrite},
                                 {kReadTarget, &read}, {kMemoryTarget, &memory}, {kCheckTarget, &check}})
        (worst->Within(target.within) ? within : missed) +=
            std::string(" ") + target.name + "<=" + Fixed(target.within, 1);
    std::printf("verdict: worst write/limit %s, rewrite/limit %s, readW/limit %s, memory %s, check/parse %s; "
                "within:%s; missed:%s\n",
                write.Text().c_str(), rewrite.Text().c_str(), read.Text().c_str(), memory.Text().c_str(),
                check.Text().c_str(), within.empty() ? " none" : within.c_str(),
                missed.empty() ? " none" : missed.c_str());
}

// ----- instructions -----

// Under callgrind (bench/instructions), every operation once per size, each counted apart:
// the instructions of one run do not swing with the clock. Without callgrind the operations
// run and nothing is counted.
void CountInstructions() {
#if defined(KESTRIX_BENCH_CALLGRIND)
    auto count = [](const std::string& name, const std::function<void()>& op) {
        CALLGRIND_TOGGLE_COLLECT;
        op();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    };
#else
    auto count = [](const std::string&, const std::function<void()>& op) { op(); };
#endif
    for (const auto& sp : gSetups) {
        Setup* s = sp.get();
        const int n = s->n;
        count(Name("limit.load", n), [&] { LoadOnce(s); });
        {
            pugi::xml_document loaded, copy;
            Load(loaded, s->source);
            count(Name("limit.copy", n), [&] { copy.reset(loaded); });
            count(Name("limit.save", n), [&] {
                if (!SaveDurably(copy, s->work)) Fail("pugixml cannot save " + s->work.string());
            });
        }
        count(Name("limit.load_walk", n), [&] { LoadWalkOnce(s); });
        count(Name("limit.load_walk_wide", n), [&] { LoadWalkWideOnce(s); });
        count(Name("limit.parse", n), [&] { ParseOnce(s); });
        fs::remove(s->work);
        count(Name("write", n), [&] { WriteOnce(s); });
        // As the timed loop (and a host after a read) finds it: the file's bytes seen once.
        CopyFile(s->source, s->work);
        WriteOnce(s);
        count(Name("rewrite", n), [&] { WriteOnce(s); });
        ChangeOneTitle(s, 1);
        count(Name("rewrite1", n), [&] { WriteOnce(s); });
        ChangeOneTitle(s, 0);
        count(Name("read", n), [&] { ReadOnce(s); });
        kestrix::detail::ForgetWellFormedTexts();
        count(Name("read1", n), [&] { ReadOnce(s); });
        count(Name("check", n), [&] { StrictCheckOnce(s); });
        BcStFtInfo e = MiddleEntry(s);
        count(Name("entry", n), [&] { EntryWriteOnce(e); });
    }
}

// Takes our own flags out of argv.
std::vector<int> ParseOwnFlags(int& argc, char** argv, bool& raw, bool& instructions) {
    std::vector<int> sizes{10, 100, 1000, 5000};
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--kx_dir=", 0) == 0) {
            gDir = a.substr(9);
        } else if (a.rfind("--kx_sizes=", 0) == 0) {
            sizes.clear();
            std::string list = a.substr(11);
            for (std::size_t p = 0; p < list.size();) {
                std::size_t comma = list.find(',', p);
                sizes.push_back(std::stoi(list.substr(p, comma - p)));
                p = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else if (a == "--kx_raw") {
            raw = true;
        } else if (a == "--kx_instructions") {
            instructions = true;
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    kestrix::bench::InstallPugixmlCounting();
    bool raw = false, instructions = false;
    std::vector<int> sizes = ParseOwnFlags(argc, argv, raw, instructions);
    bool ownDir = gDir.empty();
    if (ownDir) gDir = fs::temp_directory_path() / ("kestrix-bench-" + std::to_string(::getpid()));
    fs::create_directories(gDir);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    for (int n : sizes) {
        auto s = std::make_unique<Setup>();
        s->n = n;
        s->source = gDir / ("folio-" + std::to_string(n) + ".xml");
        s->work = gDir / ("work-" + std::to_string(n) + ".xml");
        s->folio = std::make_unique<BcStTtInfo>(kestrix::bench::MakeFolio(s->source.wstring(), n));
        fs::remove(s->source);
        if (s->folio->WriteDataToFile() != 1) Fail("cannot write " + s->source.string());
        s->fileSize = fs::file_size(s->source);
        s->bytes = ReadBytes(s->source);
        s->middleTitle = s->folio->files[n / 2].docTitle;
        s->folio->Init(s->work.wstring(), s->folio->nameTransContext);
        if (!instructions) {
            std::fprintf(stderr, "n=%d: %s, measuring memory\n", n, Size(s->fileSize).c_str());
            MeasureMemory(*s);
        }
        gSetups.push_back(std::move(s));
    }

    // Memory is measured above; counting every allocation would slow the library's many
    // small ones more than pugixml's few large ones and so skew the timings.
    kestrix::bench::StopCounting();
    if (instructions) {
        CountInstructions();
        if (ownDir) fs::remove_all(gDir);
        return 0;
    }

    for (const auto& sp : gSetups) {
        Setup* s = sp.get();
        const int n = s->n;
        auto reg = [&](const char* what, auto fn) {
            return benchmark::RegisterBenchmark(Name(what, n).c_str(), fn, s)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        };
        reg("limit.load", LimitLoad);
        reg("limit.copy", LimitCopy);
        reg("limit.save", LimitSave);
        reg("limit.load_walk", LimitLoadWalk);
        reg("limit.load_walk_wide", LimitLoadWalkWide);
        reg("limit.parse", LimitParse);
        reg("check", StrictCheck);
        reg("write", FolioWrite);
        reg("rewrite", FolioRewrite);
        reg("rewrite1", FolioRewriteOneChange);
        reg("read", FolioRead);
        reg("read1", FolioFirstRead);
        reg("InsFt", InsertEntry);
        reg("entry", EntryWrite);
        if (n <= 100) reg("step_by_step", StepByStep)->Iterations(1);
    }

    Collector collector(raw);
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTable(collector);
    benchmark::Shutdown();
    if (ownDir) fs::remove_all(gDir);
    return 0;
}
