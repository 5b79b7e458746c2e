// The editor server over real sockets on 127.0.0.1.
#include "web/easy_http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "base/socket_test_support.h"
#include "data/process_state.h"
#include "data/restriction_table.h"
#include "data/system_data.h"
#include "ui/scripted/scripted_ui.h"
#include "web/data_script.h"
#include "web/http_client_test_support.h"
#include "web/request_guard.h"

namespace fs = std::filesystem;
using testhttp::roundTrip;

namespace {

// Waits for the worker that answered to leave the tables (and orders its writes before ours).
void settle() { std::lock_guard<std::mutex> lock(tableLock()); }

std::string maskDate(const std::string& s) {
  return std::regex_replace(s, std::regex("Date: [^\r]*\r\n"), "Date: X\r\n");
}

EasyHttpTiming fastTiming() {
  EasyHttpTiming t;
  t.head = std::chrono::milliseconds(2000);
  t.bodyStart = std::chrono::milliseconds(0);
  t.body = std::chrono::milliseconds(2000);
  t.pumpBeforeReload = t.pumpAfterReload = 1;
  t.pumpBeforeReloadSleep = t.pumpAfterReloadSleep = std::chrono::milliseconds(0);
  return t;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initProcessState();
    initSystemData();
    char tmpl[] = "/tmp/zu-web-XXXXXX";
    base_ = mkdtemp(tmpl);
    root_ = base_ + "/root/";
    fs::create_directories(root_ + "hoshu");
    fs::create_directories(root_ + "system");
    fs::create_directories(root_ + "dir.html");
    write("index.html", "<html>start</html>");
    write("system/26sysfunc_01.html", "<html>restriction page</html>");
    write("empty.txt", "");
    write("secret.txt", "root secret");
    writeAt(base_ + "/secret", "outside");
    server_.SetPort(0);
    server_.SetDocumentRoot(root_);
    server_.SetTiming(fastTiming());
    ASSERT_TRUE(server_.Start());
    port_ = server_.GetPort();
  }
  void TearDown() override {
    server_.Stop();
    fs::remove_all(base_);
  }
  void write(const std::string& rel, const std::string& bytes) { writeAt(root_ + rel, bytes); }
  static void writeAt(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string get(const std::string& target) { return roundTrip(port_, "GET " + target + " HTTP/1.0\r\n\r\n"); }
  std::string post(const std::string& target, const std::string& type, const std::string& body) {
    return roundTrip(port_, "POST " + target + " HTTP/1.0\r\nContent-Type: " + type +
                               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  std::string contentTypeOfAnswer(const std::string& answer) {
    std::smatch m;
    return std::regex_search(answer, m, std::regex("Content-Type: ([^\r]*)\r\n")) ? m[1].str() : "";
  }

  ScriptedUi ui_;
  EasyHttpServer server_;
  std::string base_, root_;
  int port_ = 0;
};

const std::string k404 =
    "HTTP/1.0 404 Not Found\r\nDate: X\r\nServer: EasyHttpServer/1.0\r\nCache-Control: no-cache\r\n\r\n";

TEST_F(ServerTest, RootServesTheDefaultPage) {
  EXPECT_EQ(maskDate(get("/")),
            "HTTP/1.0 200 OK\r\nDate: X\r\nServer: EasyHttpServer/1.0\r\nContent-Type: text/html\r\n"
            "Content-Length: 18\r\nCache-Control: no-cache\r\n\r\n<html>start</html>");
}

TEST_F(ServerTest, DateIsUtcInTheHttpForm) {
  EXPECT_TRUE(std::regex_search(get("/"), std::regex("\r\nDate: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), [0-9]{2} "
                                                     "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                     "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT\r\n")));
}

TEST_F(ServerTest, MissingFileGetsExactlyTheFiveLine404) {
  EXPECT_EQ(maskDate(get("/nothing.html")), k404);
  EXPECT_EQ(maskDate(get("/hoshu")), k404);  // a folder is no file
}

TEST_F(ServerTest, EmptyFileHeadHasNoContentFields) {
  EXPECT_EQ(maskDate(get("/empty.txt")),
            "HTTP/1.0 200 OK\r\nDate: X\r\nServer: EasyHttpServer/1.0\r\nCache-Control: no-cache\r\n\r\n");
}

TEST_F(ServerTest, ContentTypeComesFromTheLastDotOfTheFileName) {
  for (const char* f : {"a.jpg", "b.html", "c.htm", "d.txt", "e.gif", "f.jpeg", "g.bmp", "h.HTML", "nodot",
                        "dir.html/inner", "k.css"}) {
    write(f, "x");
  }
  EXPECT_EQ(contentTypeOfAnswer(get("/a.jpg")), "application/octet-stream");
  EXPECT_EQ(contentTypeOfAnswer(get("/b.html")), "text/html");
  EXPECT_EQ(contentTypeOfAnswer(get("/c.htm")), "text/html");
  EXPECT_EQ(contentTypeOfAnswer(get("/d.txt")), "text/plain");
  EXPECT_EQ(contentTypeOfAnswer(get("/e.gif")), "image/gif");
  EXPECT_EQ(contentTypeOfAnswer(get("/f.jpeg")), "image/jpeg");
  EXPECT_EQ(contentTypeOfAnswer(get("/g.bmp")), "image/bmp");
  EXPECT_EQ(contentTypeOfAnswer(get("/h.HTML")), "application/octet-stream");
  EXPECT_EQ(contentTypeOfAnswer(get("/nodot")), "application/octet-stream");
  EXPECT_EQ(contentTypeOfAnswer(get("/dir.html/inner")), "application/octet-stream");
  EXPECT_EQ(contentTypeOfAnswer(get("/k.css")), "application/octet-stream");
}

TEST_F(ServerTest, FilesAreStreamedWholeWithAPauseAfterEveryTenKilobytes) {
  std::string big(25 * 1024 + 100, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  write("big.txt", big);
  const auto start = std::chrono::steady_clock::now();
  const std::string answer = get("/big.txt");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(testhttp::bodyOf(answer), big);
  EXPECT_NE(answer.find("Content-Length: 25700\r\n"), std::string::npos);
  EXPECT_GE(took, std::chrono::milliseconds(190));  // paused after pieces 10 and 20
}

TEST_F(ServerTest, HeadIsAnsweredLikeGetBodyIncluded) {
  EXPECT_EQ(maskDate(roundTrip(port_, "HEAD /index.html HTTP/1.0\r\n\r\n")), maskDate(get("/index.html")));
}

TEST_F(ServerTest, MalformedRequestLinesGetNoAnswer) {
  for (const char* line : {"GET\r\n\r\n", "GET /index.html\r\n\r\n", "\r\n\r\n"}) {
    testhttp::Connection c(port_);
    ASSERT_TRUE(c.send(line));
    bool closed = false;
    EXPECT_EQ(c.receiveAll(std::chrono::milliseconds(5000), &closed), "") << line;
    EXPECT_TRUE(closed) << line;
  }
}

// A request line whose CR LF never comes is no request: whether the head deadline passes or the
// browser stops sending, the connection is closed without an answer.
TEST_F(ServerTest, ARequestLineWithoutItsLineEndGetsNoAnswer) {
  server_.Stop();
  EasyHttpServer s;
  EasyHttpTiming t = fastTiming();
  t.head = std::chrono::milliseconds(300);
  s.SetPort(0);
  s.SetDocumentRoot(root_);
  s.SetTiming(t);
  ASSERT_TRUE(s.Start());
  for (const bool halfClose : {false, true}) {
    testhttp::Connection c(s.GetPort());
    ASSERT_TRUE(c.send("GET /index.html HTTP/1.0"));
    if (halfClose) ::shutdown(c.fd, SHUT_WR);
    bool closed = false;
    EXPECT_EQ(c.receiveAll(std::chrono::milliseconds(5000), &closed), "") << halfClose;
    EXPECT_TRUE(closed) << halfClose;
  }
}

TEST_F(ServerTest, PathsNeverLeaveTheDocumentRoot) {
  for (const char* target : {"/../secret", "/%2e%2e/secret", "/%2E%2E/secret", "/hoshu/../../secret",
                             "/hoshu/..%2f..%2fsecret", "/..\\secret", "/%2e%2e%5csecret", "/hoshu%5c..%5c..%5csecret",
                             "../secret", "/C:/secret", "/secret.txt%00.html", "/.%2e/secret", "/+../secret"}) {
    const std::string answer = get(target);
    EXPECT_EQ(maskDate(answer), k404) << target;
    EXPECT_EQ(answer.find("outside"), std::string::npos) << target;
  }
  // A doubled separator or a leading folder name stays inside.
  EXPECT_NE(get("//secret.txt").find("root secret"), std::string::npos);
  EXPECT_NE(get("/hoshu/../secret.txt").find("404"), std::string::npos);
}

TEST_F(ServerTest, FormPostIsTakenAndAnsweredWithThePageAndTheReloadScript) {
  const std::string answer =
      post("/system/26sysfunc_01.html?2", "application/x-www-form-urlencoded", "m018_0050=0312&m018_0051=12A");
  settle();
  EXPECT_STREQ(restrictionTable[50].number, "0312");
  EXPECT_STREQ(restrictionInput[51].number, "12A");
  EXPECT_EQ(tablesEdited, 1);
  EXPECT_EQ(maskDate(answer),
            "HTTP/1.0 200 OK\r\nDate: X\r\nServer: EasyHttpServer/1.0\r\nContent-Type: text/html\r\n"
            "Content-Length: 29\r\nCache-Control: no-cache\r\n\r\n<html>restriction page</html>"
            "<HTML>\r\n<HEAD>\r\n<script language=\"JavaScript\"><!--\r\nlocation.href=\"/system/26sysfunc_01.html?2\";"
            "\r\n--></script>\r\n</HEAD>\r\n</HTML>\r\n");
  EXPECT_EQ(server_.restrictionPosted, 1);
  // The rejected entry is reported in the error dialog (no browser window is known).
  ASSERT_EQ(ui_.dialogsShown().size(), 1u);
  EXPECT_EQ(ui_.dialogsShown()[0].id, 389);
}

TEST_F(ServerTest, PostOfAnotherContentTypeIsReadAndIgnored) {
  const std::string answer = post("/system/26sysfunc_01.html", "text/plain", "m018_0000=99");
  settle();
  EXPECT_STREQ(restrictionTable[0].number, "");
  EXPECT_EQ(tablesEdited, 0);
  EXPECT_TRUE(answer.ends_with("<html>restriction page</html>"));
}

TEST_F(ServerTest, DataScriptIsGeneratedIntoMemory) {
  const auto before = std::distance(fs::recursive_directory_iterator(root_), fs::recursive_directory_iterator());
  const std::string answer = get("/hoshu/16tansyuku_01.js?3");
  std::string expected(kDataScriptCapacity, '\0');
  int written = 0;
  GenerateDataScript("16tansyuku_01.js", expected.data(), kDataScriptCapacity, "3", &written);
  expected.resize(static_cast<std::size_t>(written));
  EXPECT_EQ(testhttp::bodyOf(answer), expected);
  EXPECT_EQ(maskDate(testhttp::headOf(answer)),
            "HTTP/1.0 200 OK\r\nDate: X\r\nServer: EasyHttpServer/1.0\r\nContent-Type: text/javascript\r\n"
            "Content-Length: " + std::to_string(expected.size()) +
                "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-cache\r\n\r\n");
  // Asked under a page's name, table data is still no page.
  for (const char* name : {"/hoshu/16tansyuku_01.js.html?3", "/hoshu/16tansyuku_01.js/x.htm?3"}) {
    const std::string asPage = get(name);
    EXPECT_EQ(contentTypeOfAnswer(asPage), "text/javascript") << name;
    EXPECT_NE(asPage.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << name;
    EXPECT_EQ(testhttp::bodyOf(asPage), expected) << name;
  }
  const auto after = std::distance(fs::recursive_directory_iterator(root_), fs::recursive_directory_iterator());
  EXPECT_EQ(before, after);
  // A script the table does not have ends in 404; "common" and "menu" scripts come from disk.
  EXPECT_EQ(maskDate(get("/hoshu/17tel_01.js")), k404);
  write("common_x.js", "static");
  EXPECT_TRUE(get("/common_x.js").ends_with("static"));
}

TEST_F(ServerTest, ContentLengthOfTenCharactersIsTooLarge) {
  const std::string head = "POST /index.html HTTP/1.0\r\nContent-Type: text/plain\r\nContent-Length: ";
  EXPECT_EQ(roundTrip(port_, head + "0000000001\r\n\r\nx"), "");
  EXPECT_NE(roundTrip(port_, head + "000000001\r\n\r\nx"), "");
}

TEST_F(ServerTest, BodyOfExactlyTheBodySizeIsTakenOneMoreIsNot) {
  server_.Stop();
  EasyHttpServer small;
  small.SetPort(0);
  small.SetDocumentRoot(root_);
  small.SetTiming(fastTiming());
  small.SetMaxBodySize(13);
  ASSERT_TRUE(small.Start());
  auto postBody = [&](const std::string& body) {
    return roundTrip(small.GetPort(), "POST /system/26sysfunc_01.html HTTP/1.0\r\nContent-Type: "
                                     "application/x-www-form-urlencoded\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  EXPECT_NE(postBody("m018_0000=123"), "");
  settle();
  EXPECT_STREQ(restrictionTable[0].number, "123");
  EXPECT_EQ(postBody("m018_0000=1234"), "");
  settle();
  EXPECT_STREQ(restrictionTable[0].number, "123");
}

TEST_F(ServerTest, AnIdleConnectionBlocksNobody) {
  testhttp::Connection idle(port_);
  ASSERT_TRUE(idle.send("GET /index"));  // an unfinished request line
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(get("/index.html").find("start"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(ServerTest, ALockThatCannotBeHadEndsTheRequestWithoutAnswer) {
  server_.Stop();
  EasyHttpServer s;
  EasyHttpTiming t = fastTiming();
  t.lockAttempts = 3;
  s.SetPort(0);
  s.SetDocumentRoot(root_);
  s.SetTiming(t);
  ASSERT_TRUE(s.Start());
  std::lock_guard<std::mutex> held(tableLock());
  EXPECT_EQ(roundTrip(s.GetPort(), "GET /index.html HTTP/1.0\r\n\r\n"), "");
}

TEST_F(ServerTest, StoppedServerAnswersNothingAndDoesNotStartAgain) {
  server_.Stop();
  EXPECT_FALSE(server_.IsRunning());
  EXPECT_EQ(testhttp::Connection(port_).fd, -1);
  EXPECT_FALSE(server_.Start());
}

// ---- which requests are served at all ----------------------------------------------------------

const std::string k403 =
    "HTTP/1.0 403 Forbidden\r\nDate: X\r\nServer: EasyHttpServer/1.0\r\nCache-Control: no-cache\r\n\r\n";

// `text` with every "{P}" replaced by `port` and "{Q}" by the port after it.
std::string withPort(std::string text, int port) {
  for (const auto& [mark, value] : {std::pair{"{P}", std::to_string(port)}, {"{Q}", std::to_string(port + 1)}}) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, value);
  }
  return text;
}

enum class Ask { Page, Script, Post, Find };

struct GuardCase {
  const char* headers;  // header lines, each ending in CR LF
  Ask ask;
  bool served;
};

// Host applies to every request; Origin and then Referer to requests that bring a body;
// Sec-Fetch-Site, Origin and Referer to data scripts.
const GuardCase kGuardCases[] = {
    {"", Ask::Page, true},
    {"", Ask::Post, true},
    {"Host: 127.0.0.1:{P}\r\n", Ask::Page, true},
    {"Host: localhost:{P}\r\n", Ask::Script, true},
    {"Host: 127.0.0.1\r\n", Ask::Post, true},
    {"Host: LocalHost:{P}\r\n", Ask::Page, true},
    {"host:localhost\r\n", Ask::Script, true},
    {"Host: evil.example:{P}\r\n", Ask::Page, false},
    {"Host: evil.example\r\n", Ask::Script, false},
    {"Host: evil.example:{P}\r\n", Ask::Post, false},
    {"HOST: evil.example\r\n", Ask::Script, false},
    {"Host:evil.example\r\n", Ask::Post, false},
    {"Host: 127.0.0.1@evil:{P}\r\n", Ask::Post, false},
    {"Host: \r\n", Ask::Page, false},
    {"Host: 127.0.0.1:{Q}\r\n", Ask::Script, false},
    {"Host: 127.0.0.1:0{P}\r\n", Ask::Page, false},
    {"Host: localhost.:{P}\r\n", Ask::Script, false},
    {"Host: 127.0.0.1:{P}\r\nHost: 127.0.0.1:{P}\r\n", Ask::Page, false},
    {"Host: 127.0.0.1:{P}\r\nhost: evil.example\r\n", Ask::Post, false},
    {"Host: 127.0.0.1:{P}\r\nOrigin: http://127.0.0.1:{P}\r\n", Ask::Post, true},
    {"Origin: http://localhost:{P}\r\n", Ask::Post, true},
    {"Origin: HTTP://LOCALHOST:{P}\r\n", Ask::Post, true},
    {"Origin: http://evil.example\r\n", Ask::Post, false},
    {"Origin: http://evil.example\r\n", Ask::Page, true},  // pages may be linked from anywhere
    {"oRiGiN: http://evil.example\r\n", Ask::Post, false},
    {"Origin: null\r\n", Ask::Post, false},
    {"Origin: https://127.0.0.1:{P}\r\n", Ask::Post, false},
    {"Origin: http://127.0.0.1:{Q}\r\n", Ask::Post, false},
    {"Origin: http://127.0.0.1\r\n", Ask::Post, false},
    {"Origin: http://127.0.0.1:{P}/\r\n", Ask::Post, false},
    {"Origin: http://127.0.0.1:{P}\r\nOrigin: http://127.0.0.1:{P}\r\n", Ask::Post, false},
    {"Origin: http://127.0.0.1:{P}\r\nReferer: http://evil.example/\r\n", Ask::Post, true},
    {"Origin: http://evil.example\r\nReferer: http://127.0.0.1:{P}/\r\n", Ask::Post, false},
    {"Referer: http://127.0.0.1:{P}/system/26sysfunc_01.html?2\r\n", Ask::Post, true},
    {"Referer: http://localhost:{P}\r\n", Ask::Post, true},
    {"Referer: http://evil.example/system/26sysfunc_01.html\r\n", Ask::Post, false},
    {"Referer: http://127.0.0.1:{P}.evil.example/\r\n", Ask::Post, false},
    {"Referer: http://127.0.0.1:{P}@evil.example/\r\n", Ask::Post, false},
    {"Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:{P}/system/26sysfunc_01.html\r\n", Ask::Script, true},
    {"Sec-Fetch-Site: none\r\n", Ask::Script, true},
    {"Sec-Fetch-Site: cross-site\r\n", Ask::Script, false},
    {"sec-fetch-site: same-site\r\n", Ask::Script, false},
    {"Sec-Fetch-Site: cross-site\r\n", Ask::Page, true},
    {"Referer: http://evil.example/\r\n", Ask::Script, false},
    {"Origin: http://evil.example\r\n", Ask::Script, false},
    {"Origin: http://localhost:{P}\r\n", Ask::Script, true},
    // A find answers with table data too.
    {"Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:{P}/hoshu.html\r\n", Ask::Find, true},
    {"Sec-Fetch-Site: cross-site\r\n", Ask::Find, false},
    {"Referer: http://evil.example/\r\n", Ask::Find, false},
    {"Host: evil.example\r\n", Ask::Find, false},
};

TEST_F(ServerTest, HostAndOriginRulesDecideWhatIsServedAndStored) {
  int row = 0;
  for (const GuardCase& c : kGuardCases) {
    const std::string headers = withPort(c.headers, port_);
    const std::string number = std::to_string(1000 + ++row);
    const std::string before = restrictionTable[0].number;
    std::string answer;
    if (c.ask == Ask::Post) {
      const std::string body = "m018_0000=" + number;
      answer = roundTrip(port_, "POST /system/26sysfunc_01.html HTTP/1.0\r\n" + headers +
                                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body);
    } else {
      const char* target = c.ask == Ask::Page     ? "/index.html"
                           : c.ask == Ask::Find ? "/find.js?q=%8ER%93c"
                                                : "/hoshu/16tansyuku_01.js?1";
      answer = roundTrip(port_, std::string("GET ") + target + " HTTP/1.0\r\n" + headers + "\r\n");
    }
    settle();
    SCOPED_TRACE(headers + (c.ask == Ask::Post   ? "(post)"
                            : c.ask == Ask::Page ? "(page)"
                            : c.ask == Ask::Find ? "(find)"
                                                 : "(script)"));
    if (c.served) {
      EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 OK\r\n"));
    } else {
      EXPECT_EQ(maskDate(answer), k403);
    }
    if (c.ask == Ask::Post) {
      EXPECT_EQ(restrictionTable[0].number, c.served ? number : before);
    }
  }
}

TEST_F(ServerTest, ARequestWithABodyIsCheckedLikeAPostAndRefusedWithoutTheTableLock) {
  const std::string body = "m018_0000=555";
  const std::string withBody = "GET /system/26sysfunc_01.html HTTP/1.0\r\nOrigin: http://evil.example\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
  std::unique_lock<std::mutex> held(tableLock());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(maskDate(roundTrip(port_, withBody)), k403);
  EXPECT_EQ(maskDate(roundTrip(port_, "GET / HTTP/1.0\r\nHost: evil.example\r\n\r\n")), k403);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));  // lock wait: 7 s
  held.unlock();
  settle();
  EXPECT_STREQ(restrictionTable[0].number, "");
  EXPECT_EQ(tablesEdited, 0);
}

TEST(RequestGuard, OnPort80TheOriginMayLeaveOutThePort) {
  EXPECT_TRUE(isServerOrigin("http://127.0.0.1", 80));
  EXPECT_TRUE(isServerOrigin("http://localhost:80", 80));
  EXPECT_TRUE(refererFromServer("http://localhost/hoshu.html", 80));
  EXPECT_FALSE(isServerOrigin("http://127.0.0.1", 8080));
  EXPECT_TRUE(hostNamesServer("localhost", 8080));
}

// ---- slow clients ----------------------------------------------------------------------------

TEST_F(ServerTest, AHeadMustEndWithinOneDeadlineHoweverItsBytesTrickle) {
  server_.Stop();
  EasyHttpServer s;
  EasyHttpTiming t = fastTiming();
  t.head = std::chrono::milliseconds(1000);
  s.SetPort(0);
  s.SetDocumentRoot(root_);
  s.SetTiming(t);
  ASSERT_TRUE(s.Start());
  // Well within the deadline, in pieces: served.
  {
    testhttp::Connection c(s.GetPort());
    for (const char* piece : {"GET /index", ".html HTTP/1.0\r\n", "Accept: */*\r\n", "\r\n"}) {
      ASSERT_TRUE(c.send(piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(c.receiveAll().ends_with("<html>start</html>"));
  }
  // A byte every 100 ms keeps no head alive past the deadline, and an unfinished head is never
  // answered.
  testhttp::Connection c(s.GetPort());
  ASSERT_TRUE(c.send("GET /index.html HTTP/1.0\r\nX-Slow: "));
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  std::string got;
  while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
    c.send("a");
    got += c.receiveAll(std::chrono::milliseconds(100), &closed);
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(got, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST_F(ServerTest, WhenNoWorkerIsStillReadingANewConnectionWaitsForOne) {
  server_.Stop();
  EasyHttpServer s;
  EasyHttpTiming t = fastTiming();
  t.maxWorkers = 1;
  s.SetPort(0);
  s.SetDocumentRoot(root_);
  s.SetTiming(t);
  ASSERT_TRUE(s.Start());
  std::unique_lock<std::mutex> held(tableLock());
  testhttp::Connection first(s.GetPort());
  ASSERT_TRUE(first.send("GET /index.html HTTP/1.0\r\n\r\n"));  // its worker waits for the lock
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  testhttp::Connection second(s.GetPort());
  ASSERT_TRUE(second.send("GET /index.html HTTP/1.0\r\n\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  held.unlock();
  EXPECT_TRUE(first.receiveAll().ends_with("start</html>"));
  EXPECT_TRUE(second.receiveAll().ends_with("start</html>"));
}

std::size_t entriesOf(const char* folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(ServerTest, TricklingConnectionsLockNobodyOutAndLeaveNothingBehind) {
  server_.Stop();
  EasyHttpServer s;
  EasyHttpTiming t = fastTiming();
  t.head = EasyHttpTiming{}.head;  // the real deadline: the tricklers outlive the test
  s.SetPort(0);
  s.SetDocumentRoot(root_);
  s.SetTiming(t);
  ASSERT_TRUE(s.Start());
  const std::size_t threads = entriesOf("/proc/self/task");
  const std::size_t fds = entriesOf("/proc/self/fd");

  std::vector<std::unique_ptr<testhttp::Connection>> slow;
  for (int i = 0; i < 70; ++i) {
    slow.push_back(std::make_unique<testhttp::Connection>(s.GetPort()));
    slow.back()->send("GET /index.html HTTP/1.0\r\nX-Slow: ");
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop.load()) {
      for (auto& c : slow) c->send("a");
      for (int i = 0; i < 10 && !stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(roundTrip(s.GetPort(), "GET /index.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n").ends_with("start</html>"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  }
  stop.store(true);
  trickle.join();
  slow.clear();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((entriesOf("/proc/self/task") > threads || entriesOf("/proc/self/fd") > fds) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(entriesOf("/proc/self/task"), threads);
  EXPECT_EQ(entriesOf("/proc/self/fd"), fds);
}

TEST(ServerPorts, ATakenPortMovesToTheNextOne) {
  initProcessState();
  for (int tries = 0; tries < 20; ++tries) {
    EasyHttpServer first;
    first.SetPort(0);
    ASSERT_TRUE(first.Start());
    EasyHttpServer second;
    second.SetPort(first.GetPort());
    if (!second.Start()) continue;  // the next port happened to be taken as well
    EXPECT_GT(second.GetPort(), first.GetPort());
    EXPECT_LE(second.GetPort(), first.GetPort() + 4);
    return;
  }
  FAIL() << "no free pair of ports";
}

// Binds 127.0.0.1:port and listens; -1 when the port cannot be had.
int holdPort(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(ServerPorts, WithoutPorts80To84TheServerTakesOneOf8080To8084) {
  initProcessState();
  ScriptedUi ui;
  std::vector<int> held;  // whatever of 80-84 this process may bind, so that the server cannot
  for (int p = 80; p <= 84; ++p) {
    if (const int fd = holdPort(p); fd >= 0) held.push_back(fd);
  }
  bool someFree = false;
  for (int p = 8080; p <= 8084 && !someFree; ++p) {
    const int fd = holdPort(p);
    someFree = fd >= 0;
    if (fd >= 0) ::close(fd);
  }
  if (someFree) {
    EasyHttpServer s;
    ASSERT_TRUE(s.Start());
    EXPECT_GE(s.GetPort(), 8080);
    EXPECT_LE(s.GetPort(), 8084);
    EXPECT_NE(testhttp::roundTrip(s.GetPort(), "GET /x HTTP/1.0\r\n\r\n").find("404"), std::string::npos);
  }
  for (int fd : held) ::close(fd);
  if (!someFree) GTEST_SKIP() << "8080-8084 are all taken";
}

// A listen that fails after its bind succeeded leaves the port to a fresh socket: the next port
// of the range is tried and taken.
TEST(ServerPorts, AListenThatFailsAfterItsBindMovesToTheNextPort) {
  initProcessState();
  ScriptedUi ui;
  const int first = freeLoopbackPorts(2);
  ASSERT_NE(first, 0);
  static std::atomic<int> listens{0};
  listens = 0;
  easyHttpListen = [](int fd, int backlog) {
    if (listens++ == 0) {
      errno = EADDRINUSE;
      return -1;
    }
    return ::listen(fd, backlog);
  };
  EasyHttpServer s;
  s.SetPort(static_cast<std::uint16_t>(first));
  const bool started = s.Start();
  easyHttpListen = ::listen;
  ASSERT_TRUE(started);
  EXPECT_EQ(s.GetPort(), first + 1);
  EXPECT_EQ(listens.load(), 2);
  EXPECT_TRUE(ui.messages().empty());
  EXPECT_NE(testhttp::roundTrip(s.GetPort(), "GET /x HTTP/1.0\r\n\r\n").find("404"),
            std::string::npos);
}

// A document root that does not fit the settings is not cut to a shorter path (another folder):
// it is refused and the server does not start until a root that fits is set.
TEST(ServerPorts, ADocumentRootBeyondThePathLimitIsRefused) {
  initProcessState();
  EasyHttpServer s;
  s.SetPort(0);
  ASSERT_TRUE(s.SetDocumentRoot("/tmp/" + std::string(kMaxPathBytes - 6, 'r')));  // 259 bytes
  EXPECT_EQ(std::strlen(s.Settings().documentRoot), kMaxPathBytes - 1);
  EXPECT_FALSE(s.SetDocumentRoot("/tmp/" + std::string(kMaxPathBytes - 5, 'r')));  // 260 bytes
  EXPECT_EQ(std::strlen(s.Settings().documentRoot), kMaxPathBytes - 1);            // unchanged
  EXPECT_FALSE(s.Start());
  EXPECT_FALSE(s.IsRunning());
  ASSERT_TRUE(s.SetDocumentRoot("/tmp/"));
  EXPECT_TRUE(s.Start());
}

TEST(ServerPorts, OnlyTheLoopbackAddressIsListenedOn) {
  initProcessState();
  EasyHttpServer s;
  s.SetPort(0);
  ASSERT_TRUE(s.Start());
  EXPECT_NE(testhttp::Connection(s.GetPort()).fd, -1);
  // Another address of this machine (a listener on every address would take it).
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(s.GetPort());
  ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
}

TEST(ServerPorts, TheSettingsChangeOnlyWhileStopped) {
  EasyHttpServer s;
  s.SetPort(0);
  ASSERT_TRUE(s.Start());
  const std::uint16_t bound = s.GetPort();
  s.SetPort(1234);
  s.SetDefaultPage("other.html");
  EXPECT_EQ(s.GetPort(), bound);
  EXPECT_STREQ(s.Settings().defaultPage, "index.html");
}

}  // namespace
