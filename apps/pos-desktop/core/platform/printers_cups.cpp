/*
 * Talks to CUPS over its default connection. list_system_printers() fetches the destinations into
 * a DestList, which frees them on every return, and keeps only named base queues. print_raw_job()
 * creates a job, opens one RAW document, streams the bytes and finishes it, and it cancels the job
 * when starting or writing fails.
 */
#include "platform/printers.h"

#include <cups/cups.h>

#include <memory>

namespace carbunex::platform {

namespace {

struct DestList {
  cups_dest_t* dests = nullptr;
  int count = 0;
  ~DestList() {
    if (dests != nullptr) cupsFreeDests(count, dests);
  }
};

// Joins the failing call's name with CUPS's last error text, or with a fixed fallback when that
// text is null or empty.
std::string cups_reason(const char* call) {
  const char* why = cupsLastErrorString();
  return std::string(call) + " falló: " + (why != nullptr && *why != '\0' ? why : "sin detalle");
}

}  // namespace

std::vector<SystemPrinter> list_system_printers() {
  DestList list;
  // A failure leaves count at 0, so the loop does nothing and the list comes back empty.
  list.count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list.dests);
  std::vector<SystemPrinter> out;
  for (int i = 0; i < list.count; ++i) {
    const cups_dest_t& d = list.dests[i];
    // Instances (printer/instance) are option presets of the same queue.
    if (d.name == nullptr || *d.name == '\0' || d.instance != nullptr) continue;
    out.push_back(SystemPrinter{d.name, d.is_default != 0});
  }
  return out;
}

Done print_raw_job(const std::string& printer, std::string_view bytes, const std::string& job_name) {
  int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), job_name.c_str(), 0, nullptr);
  if (job == 0) return fail(cups_reason("cupsCreateJob"));
  // The last argument, 1, marks this as the job's last document.
  http_status_t st = cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, job_name.c_str(), CUPS_FORMAT_RAW, 1);
  if (st != HTTP_STATUS_CONTINUE) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
    return fail(cups_reason("cupsStartDocument"));
  }
  st = cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size());
  if (st != HTTP_STATUS_CONTINUE) {
    cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
    return fail(cups_reason("cupsWriteRequestData"));
  }
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) != IPP_STATUS_OK) {
    return fail(cups_reason("cupsFinishDocument"));
  }
  return {};
}

}  // namespace carbunex::platform
