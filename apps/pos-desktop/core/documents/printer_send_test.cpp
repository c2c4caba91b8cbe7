#include "documents/printer_send.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "base/wait_test_support.h"
#include "db/test_support.h"
#include "documents/escpos.h"
#include "documents/printer_sink_test_support.h"
#include "documents/ticket_documents.h"
#include "platform/net/port_test_support.h"
#include "platform/net/socket.h"
#include "settings/store_settings.h"

namespace carbunex {
namespace {

// Each expected string is the code-page form of the UTF-8 input. The third check shows a tab
// becoming a space, CR and LF kept, and each character outside the code page becoming a single
// '?', whatever its UTF-8 length.
TEST(EscPosTest, EncodesCodePage850) {
  EXPECT_EQ(encode_cp850("BOUTIQUE ÑANDÚ"), "BOUTIQUE \xA5" "AND\xE9");
  EXPECT_EQ(encode_cp850("¡¿°·ÁÉÍÓÚÜáéíñóúü"), "\xAD\xA8\xF8\xFA\xB5\x90\xD6\xE0\xE9\x9A\xA0\x82\xA1\xA4\xA2\xA3\x81");
  EXPECT_EQ(encode_cp850("a\tb\r\n€😀"), "a b\r\n??");
}

// The job is the encoded text between a fixed five-byte prefix and a fixed suffix, with four
// newlines added after the text.
TEST(EscPosTest, TicketJobBytes) {
  EXPECT_EQ(escpos_ticket_job("Año 1\nOK"), std::string("\x1B\x40\x1B\x74\x02" "A\xA4o 1\nOK\n\n\n\n\x1D\x56\x41\x10"));
  StoreSettingsDto s;
  s.store_name = "Boutique Ñandú";
  s.bcv_rate = 36.5;
  std::string job = escpos_ticket_job(test_ticket_text(s));
  // Offset 5 skips the prefix. The 15 bytes are the upper-cased store name plus its newline: 9 for
  // "BOUTIQUE ", 1 for the encoded Ñ, 3 for "AND", 1 for the encoded Ú and 1 for the newline.
  EXPECT_EQ(job.substr(5, 15), "BOUTIQUE \xA5" "AND\xE9\n");
  // The test ticket's last line ends the text, so the four added newlines follow it directly.
  EXPECT_NE(job.find("\n\xADImpresi\xA2n ESC/POS operativa!\n\n\n\n"), std::string::npos);
}

TEST(EscPosTest, PdfAndVirtualPrinterNames) {
  EXPECT_TRUE(is_pdf_printer_name("Microsoft Print to PDF"));
  EXPECT_FALSE(is_pdf_printer_name("Microsoft XPS Document Writer"));
  // Each of these names is refused for a raw send, even one that is_pdf_printer_name does not
  // report as PDF. Each refusal gets the same message, quoting the name.
  for (const char* name : {"Microsoft XPS Document Writer", "OneNote", "Fax", "Mi PDF"}) {
    auto r = send_raw_to_printer(name, "x", kTicketJobName);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("'") + name + "' no es una impresora térmica ESC/POS física. Use el botón de exportar PDF.");
  }
}

TEST(PrinterSendTest, TicketReachesTcpPrinterExactly) {
  testing::PrinterSink printer;
  const std::string text = "Línea 1\nTOTAL Bs. 1.682,65";
  auto sent = print_ticket_escpos("  tcp://127.0.0.1:" + std::to_string(printer.port) + "  ", text);
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(printer.received.get(),
            std::string("\x1B\x40\x1B\x74\x02" "L\xA1nea 1\nTOTAL Bs. 1.682,65\n\n\n\n\x1D\x56\x41\x10"));

  testing::PrinterSink second;
  ASSERT_TRUE(send_raw_to_printer("net://127.0.0.1:" + std::to_string(second.port), "RAW", kLabelJobName));
  EXPECT_EQ(second.received.get(), "RAW");
}

TEST(PrinterSendTest, NetworkAndLookupFailuresAreErrors) {
  // closed_port gives a port with no listener, so the connect fails. Only the start of the message
  // is checked, because the system's reason text follows the colon.
  const std::uint16_t port = testing::closed_port();
  auto refused = send_raw_to_printer("tcp://127.0.0.1:" + std::to_string(port), "x", kTicketJobName);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("No se pudo conectar con impresora térmica de red 127.0.0.1:" +
                                          std::to_string(port) + ": "))
      << refused.error();
  // A port that is not a number fails as an invalid address, and the text after the prefix is
  // quoted back.
  auto bad = send_raw_to_printer("tcp://127.0.0.1:notaport", "x", kTicketJobName);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Dirección de impresora térmica inválida: 127.0.0.1:notaport");
  // Upper-case prefix is not a network target but a (missing) printer name.
  auto upper = send_raw_to_printer(" TCP://127.0.0.1 ", "x", kTicketJobName);
  ASSERT_FALSE(upper);
  EXPECT_EQ(upper.error(), "Impresora 'TCP://127.0.0.1' no encontrada en este equipo.");
}

// A private cupsd with one raw queue whose device is a file. Needs the
// cups package (cupsd, the file backend); skipped with the reason otherwise.
class CupsRawQueueTest : public ::testing::Test {
 protected:
  // The order matters. The config files need the held port, cupsd must answer before the queue is
  // added, and lpadmin targets that same port. A GTEST_SKIP after the fork still leaves TearDown
  // to stop the cupsd already started.
  void SetUp() override {
    if (!std::filesystem::exists("/usr/sbin/cupsd") || !std::filesystem::exists("/usr/lib/cups/backend")) {
      GTEST_SKIP() << "cupsd no está instalado (paquete cups)";
    }
    root_ = dir_.path();
    for (const char* d : {"spool", "cache", "log", "state", "run"}) std::filesystem::create_directories(root_ / d);
    // Held for the test: cupsd's listener allows binding a held port, and
    // nothing else can take it before cupsd does.
    auto held = testing::HeldPort::take();
    ASSERT_TRUE(held) << held.error();
    held_.emplace(std::move(*held));
    port_ = held_->port();
    std::ofstream(root_ / "cupsd.conf") << "Listen 127.0.0.1:" << port_ << "\n"
                                        << "LogLevel warn\nWebInterface No\nDefaultAuthType None\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        << "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                        << "  </Limit>\n</Policy>\n";
    std::ofstream(root_ / "cups-files.conf")
        << "FileDevice Yes\nServerRoot " << root_.string() << "\nRequestRoot " << (root_ / "spool").string()
        << "\nCacheDir " << (root_ / "cache").string() << "\nStateDir " << (root_ / "state").string()
        << "\nErrorLog " << (root_ / "log/error_log").string() << "\nAccessLog " << (root_ / "log/access_log").string()
        << "\nPageLog " << (root_ / "log/page_log").string() << "\nSystemGroup root\n";
    // cupsd refuses to run jobs as root; it then uses its own "lp" user.
    if (::getuid() != 0) std::ofstream(root_ / "cups-files.conf", std::ios::app) << "User " << ::getuid() << "\nGroup " << ::getgid() << "\n";
    // The root is opened to every user so the scheduler can write there even when it runs jobs as
    // another user.
    std::filesystem::permissions(root_, std::filesystem::perms::all);
    // The child replaces itself with cupsd in the foreground (-f), so pid_ is the scheduler itself
    // and TearDown can signal and reap it. _exit(127) ends a child whose exec failed without
    // running the parent's exit handlers.
    pid_ = ::fork();
    if (pid_ == 0) {
      std::string conf = (root_ / "cupsd.conf").string(), files = (root_ / "cups-files.conf").string();
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
      ::_exit(127);
    }
    // CUPS_SERVER covers code that reads the environment. cupsSetServer covers this thread's own
    // libcups calls, such as list_printers and the print functions.
    server_.emplace("CUPS_SERVER", "127.0.0.1:" + std::to_string(port_));
    // libcups keeps the server and its connection per thread; point it at
    // this test's scheduler (and back afterwards).
    cupsSetServer(("127.0.0.1:" + std::to_string(port_)).c_str());
    // Polls every 50 ms for up to 30 s until port_answers sees the scheduler listening. A
    // scheduler that never comes up skips the test instead of failing it.
    if (!testing::wait_until([&] { return port_answers("127.0.0.1", port_, 100); }, std::chrono::seconds(30),
                             std::chrono::milliseconds(50))) {
      GTEST_SKIP() << "cupsd no pudo arrancar aquí (ver " << root_ << "/log)";
    }
    // The device file must exist and be writable by any user before the queue points at it, since
    // the job may not run as the test's user.
    out_file_ = root_ / "printed.bin";
    std::ofstream(out_file_).close();
    std::filesystem::permissions(out_file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                std::filesystem::perms::group_read | std::filesystem::perms::group_write |
                                                std::filesystem::perms::others_read | std::filesystem::perms::others_write);
    // Tries the raw model first; if that lpadmin fails, it creates the same queue without -m. Only
    // a failure of both skips the test.
    std::string cmd = "lpadmin -h 127.0.0.1:" + std::to_string(port_) + " -p POS-80 -E -v file://" +
                      out_file_.string() + " -m raw >/dev/null 2>&1 || lpadmin -h 127.0.0.1:" + std::to_string(port_) +
                      " -p POS-80 -E -v file://" + out_file_.string() + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    // std::system returns a wait status, so it is decoded with WIFEXITED and WEXITSTATUS.
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) GTEST_SKIP() << "lpadmin no pudo crear la cola raw";
  }
  // Runs after a skipped SetUp too. pid_ stays -1 when no fork happened, so only a started cupsd
  // is signalled, and waitpid reaps it. cupsSetServer(nullptr) returns this thread's libcups to
  // its default server.
  void TearDown() override {
    cupsSetServer(nullptr);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  testing::TempDir dir_;
  std::filesystem::path root_, out_file_;
  // Optional because the port is taken in SetUp, not at construction. It is held for the whole
  // test so nothing else takes the port cupsd listens on.
  std::optional<testing::HeldPort> held_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::optional<testing::ScopedEnv> server_;
};

TEST_F(CupsRawQueueTest, TicketLandsInTheQueueFile) {
  // In the build container cupsd completes a raw job on a file: device
  // without writing the file (no filter runs for it), so this check is run
  // by hand on a real machine; the socket-backend test below runs always.
  if (const char* on = std::getenv("CARBUNEX_CUPS_TEST"); on == nullptr || std::string(on) != "1") {
    GTEST_SKIP() << "prueba CUPS con dispositivo de archivo manual: exportar CARBUNEX_CUPS_TEST=1";
  }
  // The private scheduler holds only the queue SetUp created, so exactly one printer is listed.
  auto printers = list_printers();
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].name, "POS-80");
  // The name is trimmed before the queue lookup.
  ASSERT_TRUE(print_ticket_escpos(" POS-80 ", "Hola\nMundo")) << "cola raw";
  const std::string expected("\x1B\x40\x1B\x74\x02" "Hola\nMundo\n\n\n\n\x1D\x56\x41\x10");
  std::string got;
  // Polls every 100 ms for up to 20 s until the file holds at least the job's length. The wait's
  // result is not checked, so a timeout shows up as a mismatch in the comparison below.
  testing::wait_until(
      [&] {
        std::ifstream f(out_file_, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        return got.size() >= expected.size();
      },
      std::chrono::seconds(20), std::chrono::milliseconds(100));
  EXPECT_EQ(got, expected);
  // Queue names match with exact case: "pos-80" is not found even though "POS-80" exists.
  auto lower = print_ticket_escpos("pos-80", "x");
  ASSERT_FALSE(lower);
  EXPECT_EQ(lower.error(), "Impresora 'pos-80' no encontrada en este equipo.");
}

// The same queue with CUPS's socket backend pointed at a listener on
// 127.0.0.1: the bytes go through the scheduler and the backend unchanged.
TEST_F(CupsRawQueueTest, TicketGoesThroughTheSocketBackend) {
  testing::PrinterSink printer;
  std::string cmd = "lpadmin -h 127.0.0.1:" + std::to_string(port_) + " -p POS-NET -E -v socket://127.0.0.1:" +
                    std::to_string(printer.port) + " -m raw >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_TRUE(print_ticket_escpos("POS-NET", "Hola\nMundo"));
  // The sink stops waiting for a connection after 60 s and yields "<no connection>". A job that
  // never arrives therefore fails the comparison below instead of hanging the test.
  ASSERT_EQ(printer.received.wait_for(std::chrono::seconds(90)), std::future_status::ready);
  EXPECT_EQ(printer.received.get(), std::string("\x1B\x40\x1B\x74\x02" "Hola\nMundo\n\n\n\n\x1D\x56\x41\x10"));
}

}  // namespace
}  // namespace carbunex
