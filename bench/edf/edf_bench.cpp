// An hour of two leads at 1000 Hz: our EDF export and import against EDFlib writing and reading
// the same data. Export and import are whole operations (record buffer, analysis, .cardio file);
// the Write/Read pairs compare the file formats' code alone on the same samples.
#include "files/edf_export.h"
#include "files/edf_file.h"
#include "files/edf_import.h"
#include "signal/bufproxy.h"
#include "signal/contouranalyzer.h"
#include "signal/leads.h"
#include "tests/signal/synthetic_ecg.h"

#include <benchmark/benchmark.h>
#include <edflib.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One hour at 1000 samples per second gives 3,600,000 samples per lead; every loop below walks the
// hour as 3600 one-second data records of kRate samples.
constexpr int kSeconds = 3600;
constexpr int kRate = 1000;
// Order matters: it matches the values array in the constructor, so digital[l] holds lead
// kLeads[l], and the writers label signal l with kLeads[l].
constexpr int kLeads[] = {LeadII, LeadIII, LeadI, LeadAVR, LeadAVL, LeadAVF};
constexpr int kLeadCountOut = 6;

// Built once per process: a temporary folder holding a .cardio record of II and III written
// through FileBuffer, a two-signal EDF+ file of the same leads written by EDFlib, and the
// digitised six leads that the write benchmarks reuse.
struct HourData {
    std::filesystem::path folder;
    std::string cardio, edfIn;
    // Digital samples of the six exported leads, one vector per lead.
    std::vector<std::vector<int16_t>> digital;

    HourData()
    {
        // The process id in the folder name keeps two runs at once from sharing or deleting each
        // other's files.
        folder = std::filesystem::temp_directory_path() / ("corvanta-edf-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        cardio = (folder / "hour.cardio").string();
        edfIn = (folder / "hour.edf").string();

        // A synthetic ECG with a little noise, so the record buffer keeps most samples as with a
        // real recording.
        SyntheticEcg ecg;
        ecg.beats = SyntheticEcg::Regular(0.3, kSeconds, 72);
        // A fixed seed makes the noisy signal, and so the file contents, the same on every run.
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0, 0.02);
        const size_t n = static_cast<size_t>(kSeconds) * kRate;
        std::vector<double> ii(n), iii(n), t(n);
        for (size_t i = 0; i < n; ++i) {
            t[i] = static_cast<double>(i) / kRate;
            ii[i] = ecg.LeadII(t[i]) + noise(random);
            iii[i] = ecg.LeadIII(t[i]) + noise(random);
        }
        digital.assign(kLeadCountOut, std::vector<int16_t>(n));
        // 5000 digits per millivolt, truncated toward zero and clamped, so the ±4 mV physical
        // range set on every EDF signal maps onto ±20000 digits; 1.2 mV becomes 6000, and anything
        // beyond 4 mV sticks at the limit.
        auto digit = [](double mv) { return static_cast<int16_t>(std::clamp(std::trunc(mv * 5000), -20000.0, 20000.0)); };
        for (size_t i = 0; i < n; ++i) {
            // Only II and III are synthesised; I, aVR, aVL and aVF are derived from them sample by
            // sample.
            const LimbLeads limb = DeriveLimbLeads(ii[i], iii[i]);
            const double values[kLeadCountOut] = {ii[i], iii[i], limb.I, limb.aVR, limb.aVL, limb.aVF};
            for (int l = 0; l < kLeadCountOut; ++l)
                digital[static_cast<size_t>(l)][i] = digit(values[l]);
        }

        FileBuffer buffer;
        // Opened with true to write the record; BM_ExportHour reopens the same path with false to
        // read it.
        buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(cardio), true);
        static const char header[] = "bench";
        buffer.WriteHeader(header, sizeof header);
        // One second of II and then one second of III per step, both on the same time stamps.
        for (size_t from = 0; from < n; from += 1000) {
            buffer.Store(ii.data() + from, t.data() + from, 1000, LeadII);
            buffer.Store(iii.data() + from, t.data() + from, 1000, LeadIII);
        }
        buffer.Close();

        // The handle is used without a check, so a failed open shows up only as a broken input for
        // the import and read benchmarks.
        const int h = edfopen_file_writeonly(edfIn.c_str(), EDFLIB_FILETYPE_EDFPLUS, 2);
        for (int s = 0; s < 2; ++s) {
            edf_set_samplefrequency(h, s, kRate);
            edf_set_physical_maximum(h, s, 4);
            edf_set_physical_minimum(h, s, -4);
            edf_set_digital_maximum(h, s, 20000);
            edf_set_digital_minimum(h, s, -20000);
            edf_set_physical_dimension(h, s, "mV");
            edf_set_label(h, s, s == 0 ? "II" : "III");
        }
        // EDFlib takes one record's samples for each signal in turn, signal 0 then 1, and closes a
        // data record after the last signal; swapping the loops would interleave the leads
        // wrongly.
        for (int r = 0; r < kSeconds; ++r)
            for (int s = 0; s < 2; ++s)
                edfwrite_digital_short_samples(h, reinterpret_cast<short *>(digital[static_cast<size_t>(s)].data()) +
                                                      static_cast<size_t>(r) * kRate);
        edfclose_file(h);
    }
    ~HourData()
    {
        // The error_code overload keeps a failed removal from throwing out of a destructor at
        // program exit.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string Out(const char *name) const { return (folder / name).string(); }
};

// The function-local static builds the data on the first call, before any timed loop starts, so
// the setup cost stays outside the measurements.
HourData &Data()
{
    static HourData data;
    return data;
}

void BM_ExportHour(benchmark::State &state)
{
    HourData &d = Data();
    for (auto _ : state) {
        FileBuffer buffer;
        buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(d.cardio), false);
        ContourAnalyzer analyzer;
        EdfExporter exporter(buffer, analyzer);
        EdfExportSettings settings;
        settings.StartSecond = 0;
        settings.EndSecond = kSeconds;
        settings.Rate = kRate;
        settings.LeadsMask = 0x783;
        const EdfExportResult r = exporter.Export(MString::FromUtf8(d.Out("export.edf")), settings);
        benchmark::DoNotOptimize(r.DataRecords);
        // One record short of the hour still counts as a full export; fewer stops the benchmark
        // with an error.
        if (r.DataRecords < kSeconds - 1)
            state.SkipWithError("export stopped early");
    }
}

void BM_WriteHourOurs(benchmark::State &state)
{
    HourData &d = Data();
    for (auto _ : state) {
        // Header fields mirror the EDFlib setup in BM_WriteHourEdflib so that both writers produce
        // the same layout from the same samples.
        EdfPlusRecord edf;
        edf.Reserved = u"EDF";
        edf.DataRecords = kSeconds;
        for (int lead : kLeads) {
            EdfPlusSignal s;
            s.Label = MString(LeadShortNameText(lead));
            s.PhysicalDimension = u"mV";
            s.PhysicalMin = -4, s.PhysicalMax = 4, s.DigitalMin = -20000, s.DigitalMax = 20000;
            s.SamplesPerRecord = kRate;
            edf.Signals.push_back(s);
        }
        FileHandle file(OpenForWriting(MString::FromUtf8(d.Out("ours.edf"))));
        MFileStream out;
        out.Attach(file.Get(), false);
        edf.WriteHeader(out);
        for (int r = 0; r < kSeconds; ++r) {
            for (int l = 0; l < kLeadCountOut; ++l) {
                const int16_t *from = d.digital[static_cast<size_t>(l)].data() + static_cast<size_t>(r) * kRate;
                // Each lead's Samples is refilled with that second's kRate digits before
                // WriteDataRecord writes all six as one record.
                edf.Signals[static_cast<size_t>(l)].Samples.assign(from, from + kRate);
            }
            edf.WriteDataRecord(out);
        }
        out.Detach();
    }
}

void BM_WriteHourEdflib(benchmark::State &state)
{
    HourData &d = Data();
    for (auto _ : state) {
        const std::string path = d.Out("edflib.edf");
        const int h = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, kLeadCountOut);
        for (int s = 0; s < kLeadCountOut; ++s) {
            edf_set_samplefrequency(h, s, kRate);
            edf_set_physical_maximum(h, s, 4);
            edf_set_physical_minimum(h, s, -4);
            edf_set_digital_maximum(h, s, 20000);
            edf_set_digital_minimum(h, s, -20000);
            edf_set_physical_dimension(h, s, "mV");
            edf_set_label(h, s, MString(LeadShortNameText(kLeads[s])).ToUtf8().c_str());
        }
        for (int r = 0; r < kSeconds; ++r)
            for (int l = 0; l < kLeadCountOut; ++l)
                edfwrite_digital_short_samples(h, reinterpret_cast<short *>(d.digital[static_cast<size_t>(l)].data()) +
                                                      static_cast<size_t>(r) * kRate);
        edfclose_file(h);
    }
}

void BM_ImportHour(benchmark::State &state)
{
    HourData &d = Data();
    for (auto _ : state) {
        FileBuffer view;
        EdfImportResult result;
        if (!ImportEdf(MString::FromUtf8(d.edfIn), view, result))
            state.SkipWithError(result.Why.ToUtf8().c_str());
        benchmark::DoNotOptimize(result.DataRecords);
    }
}

void BM_ReadHourOurs(benchmark::State &state)
{
    HourData &d = Data();
    // Allocated outside the timed loop; it assumes no signal has more than kRate samples in a
    // record, which holds for hour.edf.
    std::vector<double> physical(kRate);
    for (auto _ : state) {
        EdfFileReader reader;
        MString why;
        reader.Open(MString::FromUtf8(d.edfIn), why);
        double sum = 0;
        while (reader.ReadDataRecord()) {
            // hour.edf has only II and III, so only two signals are converted.
            for (int s = 0; s < 2; ++s) {
                const EdfPlusSignal &signal = reader.Record().Signals[static_cast<size_t>(s)];
                // The offset makes DigitalMin land exactly on PhysicalMin; with -20000 digits and
                // -4 mV, a gain of 0.0002 mV per digit gives offset 0, so 6000 reads back as 1.2
                // mV.
                const double gain = signal.Gain(), offset = signal.PhysicalMin - signal.DigitalMin * gain;
                for (size_t i = 0; i < signal.Samples.size(); ++i)
                    physical[i] = signal.Samples[i] * gain + offset;
                // Only the first value joins the sum; that is enough to keep the conversion
                // visible to DoNotOptimize.
                sum += physical[0];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ReadHourEdflib(benchmark::State &state)
{
    HourData &d = Data();
    std::vector<double> physical(kRate);
    for (auto _ : state) {
        edf_hdr_struct hdr{};
        // Annotations are skipped because our reader's loop does not interpret them either.
        edfopen_file_readonly(d.edfIn.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS);
        double sum = 0;
        for (long long r = 0; r < hdr.datarecords_in_file; ++r) {
            for (int s = 0; s < 2; ++s) {
                // Each call reads the next kRate physical samples of signal s and moves that
                // signal's read position on, so one pass over both signals consumes one data
                // record.
                edfread_physical_samples(hdr.handle, s, kRate, physical.data());
                sum += physical[0];
            }
        }
        edfclose_file(hdr.handle);
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

// Each iteration processes a whole hour, so the iteration counts are fixed and small instead of
// letting the library pick them.
BENCHMARK(BM_ExportHour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteHourOurs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteHourEdflib)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportHour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadHourOurs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadHourEdflib)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
