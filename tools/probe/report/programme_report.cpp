/*
 * Reports the programmes of a transport stream, as text through PrintProgrammes and as JSON
 * through JsonProgrammeFields. Both take the programme list from the PsiReader and join it with
 * the packet counters behind PidRates, so a rate is worked out the same way in either form. PIDs
 * with packets that no programme claims are listed separately, with a name where one is known.
 * ChosenProgramme settles which programme a number or service name means, and
 * MissingProgrammeReason puts into words why that gave none.
 */
#include "tools/probe/report/programme_report.h"

#include <inttypes.h>
#include <math.h>

#include <set>
#include <vector>

#include "tools/probe/report/json_text.h"
#include "tools/ts/ts_packets.h"

// Decides the basis of the rates, and both reports take their label from it, so label and figures
// agree. Totals must be set before any rate is asked for.
bool PidRates::ByPcr() const { return PcrBitRate(*Totals) > 0; }

// By PCR, 250 of 1,000 packets at 40 Mbit/s give 10 Mbit/s. Without a PCR rate the time of
// reception has to do: 1,000 packets of 188 bytes in 2 s are 1,504,000 bits, so 752 kbit/s. Zero
// packets in total or no received time gives 0 and avoids the division.
double PidRates::BitsPerSecond(uint64_t packets) const {
  if (ByPcr()) {
    // The PID's share of the multiplex, at the multiplex rate by PCR.
    if (Totals->Packets == 0) return 0;
    return static_cast<double>(packets) / static_cast<double>(Totals->Packets) *
           PcrBitRate(*Totals);
  }
  const double bits = static_cast<double>(packets * kTsPacketSize) * 8.0;
  return ReceivedSeconds > 0 ? bits / ReceivedSeconds : 0;
}

namespace {

// Adds an item to a list, after a separator when it is not the first.
void AddItem(std::string* list, const char* separator, const std::string& item) {
  if (!list->empty()) *list += separator;
  *list += item;
}

// Every PID a programme has: its PMT, its PCR and its streams.
std::set<uint16_t> ProgrammePids(const Programme& programme) {
  // A set, because the PCR often travels on the PID of a stream and its packets must not be summed
  // twice: PMT 0x0100, PCR and video 0x0101 and audio 0x0102 make three PIDs. ECM PIDs are not
  // added, so their packets stay out of the programme's rate.
  std::set<uint16_t> pids = {programme.PmtPid};
  if (!programme.HaveMap) return pids;
  // The null PID in this field says that the programme has no PCR; adding it would count the
  // stuffing of the whole multiplex as the programme's.
  if (programme.Map.PcrPid != kPidNull) pids.insert(programme.Map.PcrPid);
  for (const ElementaryStream& stream : programme.Map.Streams) pids.insert(stream.Pid);
  return pids;
}

uint64_t PacketsOf(const std::set<uint16_t>& pids, const StreamTotals& totals) {
  uint64_t packets = 0;
  for (const uint16_t pid : pids) packets += totals.PidPackets[pid];
  return packets;
}

// PIDs that carry packets and belong to no programme, with the names of
// the tables DVB gives them.
std::vector<uint16_t> OutsidePids(const std::vector<Programme>& programmes,
                                  const StreamTotals& totals) {
  // The PIDs of all programmes are merged first, since one PID may serve several. The walk over
  // the counters then yields the rest in ascending order, ECM PIDs among them unless a programme
  // also lists them in another role.
  std::set<uint16_t> inside;
  for (const Programme& programme : programmes) {
    const std::set<uint16_t> pids = ProgrammePids(programme);
    inside.insert(pids.begin(), pids.end());
  }
  std::vector<uint16_t> outside;
  for (uint32_t pid = 0; pid < kPidCount; ++pid) {
    if (totals.PidPackets[pid] != 0 && inside.count(static_cast<uint16_t>(pid)) == 0) {
      outside.push_back(static_cast<uint16_t>(pid));
    }
  }
  return outside;
}

const char* PidName(uint16_t pid, int networkPid) {
  // Comes before the fixed numbers because the PAT can place the NIT on another PID than 0x0010. A
  // PID without a name gives nullptr, which the text report shows as "-" and the JSON as null.
  if (pid == networkPid) return "NIT";
  switch (pid) {
    case 0x0000: return "PAT";
    case 0x0001: return "CAT";
    case 0x0002: return "TSDT";
    case 0x0010: return "NIT";
    case 0x0011: return "SDT/BAT";
    case 0x0012: return "EIT";
    case 0x0013: return "RST";
    case 0x0014: return "TDT/TOT";
    case kPidNull: return "null packets";
    default: return nullptr;
  }
}

bool Holds(const std::vector<uint16_t>& pids, uint16_t pid) {
  for (const uint16_t held : pids) {
    if (held == pid) return true;
  }
  return false;
}

// A PID's name, the CA PIDs the CAT and the PMTs name included.
const char* PidNameIn(uint16_t pid, const PsiReader& tables,
                      const std::vector<Programme>& programmes) {
  // What the stream's own tables say goes before the fixed names. The ECM lists are consulted only
  // for programmes whose PMT has arrived.
  if (Holds(tables.EmmPids(), pid)) return "EMM";
  for (const Programme& programme : programmes) {
    if (programme.HaveMap && Holds(programme.Map.EcmPids, pid)) return "ECM";
  }
  return PidName(pid, tables.NetworkPid());
}

// ", ECM 0x0600, 0x0601", or nothing.
std::string EcmWords(const Programme& programme) {
  std::string words;
  // The first PID brings the heading with it and later ones only a comma, so an empty list leaves
  // no stray heading.
  const char* separator = ", ECM ";
  for (const uint16_t pid : programme.Map.EcmPids) {
    char text[24];
    snprintf(text, sizeof text, "%s0x%04x", separator, static_cast<unsigned>(pid));
    words += text;
    separator = ", ";
  }
  return words;
}

// Switches unit at 1 Mbit/s: 1,500,000 gives "1.50 Mbit/s" and 64,000 gives "64.0 kbit/s".
std::string Rate(double bitsPerSecond) {
  char text[32];
  if (bitsPerSecond >= 1e6) {
    snprintf(text, sizeof text, "%.2f Mbit/s", bitsPerSecond / 1e6);
  } else {
    snprintf(text, sizeof text, "%.1f kbit/s", bitsPerSecond / 1e3);
  }
  return text;
}

// The format must take exactly one unsigned value, and its result has to fit 15 characters.
std::string Hex(unsigned value, const char* format = "0x%04x") {
  char text[16];
  snprintf(text, sizeof text, format, value);
  return text;
}

// A format without words falls back to the raw number, as in "stream type 0x06", so the reader can
// still look it up.
std::string StreamWords(const ElementaryStream& stream) {
  const char* words = StreamFormatWords(stream.Format);
  return words != nullptr ? words : "stream type " + Hex(stream.StreamType, "0x%02x");
}

std::string ServiceWords(const Programme& programme) {
  // Name, provider and type are used only when the service's descriptor was read; JsonProgramme
  // applies the same test and writes null.
  if (!programme.HaveService || !programme.Service.HaveDescriptor) return "no name in the SDT";
  const ServiceEntry& service = programme.Service;
  const char* type = ServiceTypeWords(service.ServiceType);
  return "\"" + service.Name + "\", provider \"" + service.Provider + "\", " +
         (type != nullptr ? type : "service type " + Hex(service.ServiceType, "0x%02x"));
}

void PrintProgramme(FILE* out, const Programme& programme, const PidRates& rates, bool written) {
  const StreamTotals& totals = *rates.Totals;
  fprintf(out, "    Programme %u%s: %s, PMT 0x%04x", static_cast<unsigned>(programme.Number),
          written ? " (written)" : "", ServiceWords(programme).c_str(),
          static_cast<unsigned>(programme.PmtPid));
  // Without the PMT the streams are unknown, so the rate covers the PMT PID alone and the function
  // ends before it reads the map.
  if (!programme.HaveMap) {
    fprintf(out, " (not received), %s\n",
            Rate(rates.BitsPerSecond(totals.PidPackets[programme.PmtPid])).c_str());
    return;
  }
  const uint16_t pcr = programme.Map.PcrPid;
  fprintf(out, ", %s%s%s, %s\n", pcr == kPidNull ? "no PCR" : "PCR ",
          pcr == kPidNull ? "" : Hex(pcr).c_str(), EcmWords(programme).c_str(),
          Rate(rates.BitsPerSecond(PacketsOf(ProgrammePids(programme), totals))).c_str());
  // The stream rates can add up to less than the programme's rate above, which also counts the PMT
  // and a PCR on a PID of its own.
  for (const ElementaryStream& stream : programme.Map.Streams) {
    const std::string rate = Rate(rates.BitsPerSecond(totals.PidPackets[stream.Pid]));
    fprintf(out, "      0x%04x  %s%s%s, %s\n", static_cast<unsigned>(stream.Pid),
            StreamWords(stream).c_str(), stream.Language.empty() ? "" : ", ",
            stream.Language.c_str(), rate.c_str());
  }
}

// The names read from the stream are UTF-8 already.
std::string JsonText(const std::string& text) { return JsonQuoted(text, HighBytes::Utf8); }
// A missing name becomes a bare null, not a quoted word, so consumers can tell it from a real
// name.
std::string JsonWords(const char* words) { return words != nullptr ? JsonText(words) : "null"; }
std::string JsonRate(double bitsPerSecond) { return JsonNumber(bitsPerSecond / 1e6, "%.4f"); }

std::string JsonStream(const ElementaryStream& stream, const PidRates& rates) {
  JsonObject fields;
  fields.Add("pid", JsonUnsigned(stream.Pid));
  fields.Add("stream_type", JsonUnsigned(stream.StreamType));
  fields.Add("stream_type_name", JsonWords(StreamFormatWords(stream.Format)));
  fields.Add("language", JsonOptionalText(stream.Language, HighBytes::Utf8));
  fields.Add("bitrate_mbps", JsonRate(rates.BitsPerSecond(rates.Totals->PidPackets[stream.Pid])));
  return fields.Text();
}

std::string JsonProgramme(const Programme& programme, const PidRates& rates) {
  const bool named = programme.HaveService && programme.Service.HaveDescriptor;
  const ServiceEntry& service = programme.Service;
  // A PCR PID is given only when the PMT arrived and names one; the null PID becomes null as well.
  const bool pcr = programme.HaveMap && programme.Map.PcrPid != kPidNull;
  JsonList streams;
  for (const ElementaryStream& stream : programme.Map.Streams) {
    streams.Add(JsonStream(stream, rates));
  }
  JsonObject fields;
  fields.Add("number", JsonUnsigned(programme.Number));
  fields.Add("service_name", named ? JsonText(service.Name) : "null");
  fields.Add("provider", named ? JsonText(service.Provider) : "null");
  fields.Add("service_type", named ? JsonUnsigned(service.ServiceType) : "null");
  fields.Add("service_type_name", JsonWords(named ? ServiceTypeWords(service.ServiceType) : nullptr));
  fields.Add("pmt_pid", JsonUnsigned(programme.PmtPid));
  fields.Add("pmt_received", JsonBool(programme.HaveMap));
  fields.Add("pcr_pid", pcr ? JsonUnsigned(programme.Map.PcrPid) : "null");
  // ProgrammePids falls back to the PMT PID when there is no map, so this matches the text report
  // in both cases.
  fields.Add("bitrate_mbps", JsonRate(rates.BitsPerSecond(
                                 PacketsOf(ProgrammePids(programme), *rates.Totals))));
  fields.Add("streams", streams.Text());
  JsonList ecms;
  for (const uint16_t pid : programme.Map.EcmPids) ecms.Add(JsonUnsigned(pid));
  fields.Add("ecm_pids", ecms.Text());
  return fields.Text();
}

}  // namespace

void PrintProgrammes(FILE* out, const PsiReader& tables, const PidRates& rates, int32_t written) {
  const std::vector<Programme> programmes = tables.Programmes();
  const char* basis = rates.ByPcr() ? "bitrates by PCR" : "bitrates over the received time";
  if (!tables.HavePat()) {
    fprintf(out, "  Programmes:        none: no PAT received (%s)\n", basis);
  } else {
    fprintf(out, "  Programmes:        %u (%s)\n", static_cast<unsigned>(programmes.size()), basis);
  }
  for (const Programme& programme : programmes) {
    // A negative number stands for no programme written and marks none.
    PrintProgramme(out, programme, rates, static_cast<int32_t>(programme.Number) == written);
  }
  const std::vector<uint16_t> outside = OutsidePids(programmes, *rates.Totals);
  fprintf(out, "  Other PIDs:        %u\n", static_cast<unsigned>(outside.size()));
  for (const uint16_t pid : outside) {
    const char* name = PidNameIn(pid, tables, programmes);
    fprintf(out, "      0x%04x  %s, %s\n", static_cast<unsigned>(pid), name != nullptr ? name : "-",
            Rate(rates.BitsPerSecond(rates.Totals->PidPackets[pid])).c_str());
  }
  const PsiCounts& counts = tables.Counts();
  fprintf(out, "  Tables:            ");
  // Versions are printed only for tables that arrived; a negative SDT version means that there was
  // none.
  if (tables.HavePat()) fprintf(out, "PAT version %d, ", tables.PatVersionNumber());
  if (tables.SdtVersionNumber() >= 0) fprintf(out, "SDT version %d, ", tables.SdtVersionNumber());
  fprintf(out,
          "%" PRIu64 " sections read, %" PRIu64 " with a bad CRC (ignored), %" PRIu64
          " incomplete, %" PRIu64 " new versions\n",
          counts.Sections.Good, counts.Sections.BadCrc, counts.Sections.Dropped,
          counts.NewVersions);
}

JsonObject JsonProgrammeFields(const PsiReader& tables, const PidRates& rates, int32_t written) {
  const std::vector<Programme> programmes = tables.Programmes();
  JsonList list;
  for (const Programme& programme : programmes) list.Add(JsonProgramme(programme, rates));
  JsonList outside;
  for (const uint16_t pid : OutsidePids(programmes, *rates.Totals)) {
    JsonObject entry;
    entry.Add("pid", JsonUnsigned(pid));
    entry.Add("name", JsonWords(PidNameIn(pid, tables, programmes)));
    entry.Add("packets", JsonUnsigned(rates.Totals->PidPackets[pid]));
    entry.Add("bitrate_mbps", JsonRate(rates.BitsPerSecond(rates.Totals->PidPackets[pid])));
    outside.Add(entry.Text());
  }
  const PsiCounts& counts = tables.Counts();
  const int sdtVersion = tables.SdtVersionNumber();
  JsonObject versions;
  // The same tests as in the text report, with null in place of the words left out there.
  versions.Add("pat_version", tables.HavePat() ? JsonSigned(tables.PatVersionNumber()) : "null");
  versions.Add("sdt_version", sdtVersion >= 0 ? JsonSigned(sdtVersion) : "null");
  versions.Add("sections", JsonUnsigned(counts.Sections.Good));
  versions.Add("bad_crc", JsonUnsigned(counts.Sections.BadCrc));
  versions.Add("incomplete", JsonUnsigned(counts.Sections.Dropped));
  versions.Add("new_versions", JsonUnsigned(counts.NewVersions));
  JsonObject fields;
  fields.Add("programmes", list.Text());
  fields.Add("pids_outside_programmes", outside.Text());
  fields.Add("bitrates_by", JsonText(rates.ByPcr() ? "PCR" : "received time"));
  fields.Add("tables", versions.Text());
  fields.Add("programme_written", written >= 0 ? JsonSigned(written) : "null");
  return fields;
}

// A number of zero or more decides alone and the name is ignored; a negative one has the name
// looked up in the SDT. Either way the number must be among the programmes: a service found with
// id 101 gives -1 when only 100 and 102 are listed.
int32_t ChosenProgramme(const PsiReader& tables, int32_t number, const std::string& serviceName) {
  if (number < 0) {
    // Held in a local so that the entry pointed to outlives the lookup.
    const std::vector<ServiceEntry> services = tables.Services();
    const ServiceEntry* service = FindServiceByName(services, serviceName);
    if (service == nullptr) return -1;
    number = service->ServiceId;
  }
  for (const Programme& programme : tables.Programmes()) {
    if (static_cast<int32_t>(programme.Number) == number) return number;
  }
  return -1;
}

// Meant for the case where ChosenProgramme returned -1, with the same arguments. It repeats the
// name lookup to tell an unknown service from a known one whose programme is absent.
std::string MissingProgrammeReason(const PsiReader& tables, int32_t number,
                                   const std::string& serviceName) {
  std::string asked = "programme " + std::to_string(number);
  if (number < 0) {
    const std::vector<ServiceEntry> services = tables.Services();
    const ServiceEntry* service = FindServiceByName(services, serviceName);
    std::string names;
    for (const ServiceEntry& entry : services) {
      if (!entry.HaveDescriptor) continue;
      if (!names.empty()) names += ", ";
      names += JsonText(entry.Name);
    }
    // The default holds when an SDT came but none of its entries had a descriptor; having no SDT
    // at all takes precedence over it.
    std::string why = "its SDT names no service";
    if (tables.SdtVersionNumber() < 0) {
      why = "no SDT received";
    } else if (!names.empty()) {
      why = "its SDT names " + names;
    }
    if (service == nullptr) return "no service \"" + serviceName + "\" in the stream (" + why + ")";
    // The service is known, so the fault lies with the programme list: the message goes on with
    // both number and name.
    asked = "programme " + std::to_string(service->ServiceId) + " (" + JsonText(service->Name) +
            ")";
  }
  std::string numbers;
  for (const Programme& programme : tables.Programmes()) {
    AddItem(&numbers, ", ", std::to_string(programme.Number));
  }
  // With no PAT an empty list proves nothing about the stream, so that reason is given instead of
  // "none".
  if (!tables.HavePat()) return asked + " is not in the stream (no PAT received)";
  return asked + " is not in the stream (its PAT lists " + (numbers.empty() ? "none" : numbers) +
         ")";
}
