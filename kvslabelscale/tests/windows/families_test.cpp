// The DLL under Wine, driven through its exports as a Windows host drives it, against the
// simulated scales of kvslabelscale_sim_server (Linux, over loopback): every family writes
// to a scale with memory and reads back what it wrote, on both protocols, over UDP and TCP.
// The bytes on the wire are the Linux suite's business (the same sources); here the point is
// that the Windows sockets, waits, code pages and MD5 carry them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kvslabelscale.h"

using json = nlohmann::json;

namespace {

// Holds what Collect receives: each record parsed as JSON, and beside it the index it came with.
struct Received {
  std::vector<json> texts;
  std::vector<int> indexes;
};
// Collect appends to this across calls. Connect empties it last, so a test sees only its own
// uploads; the additional-information test empties it again between families.
Received g_received;

// The raw text of the last call, its closing NUL characters dropped.
std::string g_raw;
// Per the comment above, total counts the text plus two closing NUL characters, so total - 2 bytes
// are kept: total 40 keeps 38 characters, and a total of 2 or less gives an empty string. The
// index argument is ignored.
void KVS_STDCALL CollectRaw(const char* text, int32_t, int32_t total) {
  g_raw.assign(text, static_cast<std::size_t>(total > 2 ? total - 2 : 0));
}

void KVS_STDCALL Collect(const char* text, int32_t index, int32_t) {
  // Parsing with exceptions off turns a malformed record into a discarded value instead of
  // throwing, so a bad record fails the field checks that follow rather than aborting the run.
  g_received.texts.push_back(json::parse(text, nullptr, false));
  g_received.indexes.push_back(index);
}

// Reads the environment variable KVS_SIM_<store><protocol>, for example KVS_SIM_PLU2 for store
// "PLU" on protocol 2. An unset variable gives an empty string.
std::string SimHost(const std::string& store, int protocol) {
  const std::string name = "KVS_SIM_" + store + std::to_string(protocol);
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

// The value goes to kvscaleConnect as its second argument, so Udp is 0 and Tcp is 1. The serial
// test passes 9600 in the same place.
enum class Via { Udp = 0, Tcp = 1 };

struct Link {
  int protocol;
  Via via;
};

// Builds the instance's name, for example Link{2, Via::Tcp} becomes "TcpProtocol2".
std::string Name(const ::testing::TestParamInfo<Link>& info) {
  return std::string(info.param.via == Via::Udp ? "Udp" : "Tcp") + "Protocol" +
         std::to_string(info.param.protocol);
}

class Families : public ::testing::TestWithParam<Link> {
 protected:
  // Runs after every test, one that failed halfway included, so the next parameter starts with
  // link 0 closed.
  void TearDown() override { kvscaleDisConnect(0); }
  // Connects to the store's scale of the test's protocol over the test's transport.
  void Connect(const std::string& store) {
    const std::string host = SimHost(store, GetParam().protocol);
    ASSERT_FALSE(host.empty()) << "run under kvslabelscale_sim_server";
    int32_t connected = 0;
    ASSERT_EQ(kvscaleConnect(host.c_str(), static_cast<int32_t>(GetParam().via), &connected), 0);
    ASSERT_EQ(connected, 1);
    uint8_t type[64] = {};
    // The scale type is asked once the link is up, and the call only has to answer non-negative.
    ASSERT_GE(kvscaleGetScaleType(0, type, sizeof type), 0);
    g_received = {};
  }
};

TEST_P(Families, PluTableRoundTrips) {
  Connect("PLU");
  // The table is emptied first, so the upload can return only the four records written below.
  ASSERT_EQ(kvscaleClearPLUData(0), 0);
  const json plus = json::array(
      {{{"PluName", "APPLE"}, {"LFCode", 123}, {"UnitPrice", 1250}, {"WeightUnit", 4}},
       {{"PluName", "BANANA"}, {"LFCode", 124}, {"UnitPrice", 650}, {"WeightUnit", 4}},
       {{"PluName", "CUCUMBER"}, {"LFCode", 200}, {"UnitPrice", 300}},
       {{"PluName", "DATES"}, {"LFCode", 201}, {"UnitPrice", 4000}}});
  ASSERT_EQ(kvscaleDownLoadPLU(0, plus.dump().c_str(), 0), 0);
  // Changes the price of LFCode 124, the second record, from 650 to 725; the check on texts[1]
  // expects the new price.
  ASSERT_EQ(kvscaleUpDatePrice(0, R"([{"LFCode": 124, "UnitPrice": 725}])"), 0);
  // Each record reaches Collect in table order, which is why the positions checked below match the
  // download order.
  ASSERT_GE(kvscaleUploadPluData(0, Collect), 0);
  ASSERT_EQ(g_received.texts.size(), 4u);
  EXPECT_EQ(g_received.texts[0]["PluName"], "APPLE");
  EXPECT_EQ(g_received.texts[1]["UnitPrice"], 725);
  EXPECT_EQ(g_received.texts[3]["LFCode"], 201);
}

TEST_P(Families, TablesRoundTrip) {
  Connect("TABLES");
  const json schedule = json::array({{{"Hour", 8}, {"Minute", 30}, {"Discount", 90}}});
  ASSERT_EQ(kvscaleDownLoadDisCountSchedule(0, schedule.dump().c_str()), 0);
  // CollectRaw keeps the whole answer as one text, and that text must parse as an array.
  ASSERT_EQ(kvscaleUpLoadDisCountSchedule(0, CollectRaw), 0);
  const json back = json::parse(g_raw, nullptr, false);
  ASSERT_TRUE(back.is_array()) << g_raw;
  EXPECT_EQ(back[0], (json{{"Hour", 8}, {"Minute", 30}, {"Discount", 90}}));

  ASSERT_EQ(kvscaleDownLoadPackTypeFunSet(0, R"([{"KeyValue": 7}, {"KeyValue": "12"}])"), 0);
  ASSERT_EQ(kvscaleUpLoadPackTypeFunSet(0, Collect), 0);
  ASSERT_EQ(g_received.texts.size(), 1u);
  // KeyValue 7 is expected back in the single record zero-padded to five digits.
  EXPECT_NE(g_received.texts[0].dump().find("00007"), std::string::npos)
      << g_received.texts[0].dump();
  // This download and the next have no upload here; only their return codes are checked.
  EXPECT_EQ(kvscaleDownloadExchangeRate(0, 2), 0);
  EXPECT_EQ(kvscaleDownLoadVenderPassWord(0, R"([{"Name": "SELLER", "PassWord": "1234"}])"), 0);
}

TEST_P(Families, TextsRoundTrip) {
  Connect("TEXT");
  ASSERT_EQ(kvscaleClearMessage(), 0);
  ASSERT_EQ(kvscaleDownLoadMessage(0, 2, "Fresh\r\ntoday", 0, nullptr), 0);
  // The call answers 1 and delivers three records; the third carries the text downloaded under
  // number 2, CRLF intact.
  ASSERT_EQ(kvscaleUploadMessage(0, Collect), 1);  // messages in use
  ASSERT_EQ(g_received.texts.size(), 3u);
  EXPECT_EQ(g_received.texts[2]["MsgText"], "Fresh\r\ntoday");

  const std::string head = "Fresh figs\r\nDaily";
  ASSERT_EQ(kvscaleDownLoadAdHead(0, reinterpret_cast<const uint8_t*>(head.data()),
                                  static_cast<int32_t>(head.size())),
            0);
  // The buffer is zeroed and later read as a NUL-terminated string, so the returned head must fit
  // in 256 bytes with room for a terminator.
  uint8_t back[256] = {};
  ASSERT_EQ(kvscaleUploadDataAdHead(0, back), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back)), head);

  EXPECT_EQ(kvscaleDownLoadNutritionTable(0, R"([{"Name": "Fat", "iUnit": 1}])"), 0);
}

TEST_P(Families, AdditionalInformationRoundTrips) {
  Connect("ADDINFO");
  ASSERT_EQ(kvscaleClearAllAddInfo(0), 0);
  // A 600-character text, compared whole after the round trip.
  const std::string text(600, 'm');
  ASSERT_EQ(kvscaleDownLoadAIAddInfo(0, 1, reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<int32_t>(text.size())),
            0);
  ASSERT_EQ(kvscaleUploadAIAddInfo(0, Collect), 1);
  ASSERT_EQ(g_received.texts.size(), 1u);
  EXPECT_EQ(g_received.texts[0]["MsgText"], text);

  // Cleared so this family's single record sits at position 0.
  g_received = {};
  ASSERT_EQ(kvscaleClearZPPLUExtInfo(0), 0);
  const json zp = {{"LFCode", 100}, {"SupName", "Farm"}, {"SYFS", "fresh"}};
  ASSERT_EQ(kvscaleDownLoadZPPLUExtInfo(0, zp.dump().c_str(), 0), 0);
  ASSERT_EQ(kvscaleUpLoadZPPLUExtInfo(0, Collect), 1);
  ASSERT_EQ(g_received.texts.size(), 1u);
  EXPECT_EQ(g_received.texts[0]["SupName"], "Farm");

  // Cleared again for the next family.
  g_received = {};
  ASSERT_EQ(kvscaleClearDORNAKPLUAddinfo(0), 0);
  const json dornak = {{"LFCode", 55}, {"RemarkA", "a"}, {"RemarkB", "b"}};
  ASSERT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, dornak.dump().c_str(), 0), 0);
  ASSERT_EQ(kvscaleUploadDORNAKPLUAddinfo(0, Collect), 1);
  ASSERT_EQ(g_received.texts.size(), 1u);
  EXPECT_EQ(g_received.texts[0]["RemarkB"], "b");

  const json zevo = {{"LFCode", 321}, {"BatchNo", "AB"}, {"Specs", "box"}};
  // ZEVO information is only downloaded; the return code is the whole check.
  EXPECT_EQ(kvscaleDownLoad_ZEVOPLUaddInfo(0, 3, zevo.dump().c_str()), 0);
}

// A serial link: Wine's COM9 is the pseudo-terminal of the simulated scale's serial line.
TEST(WindowsSerial, PluTableRoundTripsOverACommPort) {
  // The test is skipped unless the simulator has mapped a COM port.
  const char* com = std::getenv("KVS_SIM_PLU1_COM");
  if (!com) GTEST_SKIP() << "no COM port mapped to the simulated scale";
  int32_t connected = 0;
  // For a COM port the second argument is the baud rate, 9600, rather than a transport.
  ASSERT_EQ(kvscaleConnect(com, 9600, &connected), 0);
  ASSERT_EQ(connected, 1);
  g_received = {};
  const json plus = json::array({{{"PluName", "FIGS"}, {"LFCode", 7}, {"UnitPrice", 4200}}});
  ASSERT_EQ(kvscaleClearPLUData(0), 0);
  ASSERT_EQ(kvscaleDownLoadPLU(0, plus.dump().c_str(), 0), 0);
  ASSERT_GE(kvscaleUploadPluData(0, Collect), 0);
  ASSERT_EQ(g_received.texts.size(), 1u);
  EXPECT_EQ(g_received.texts[0]["UnitPrice"], 4200);
  // A plain TEST has no TearDown, so the link is closed here.
  kvscaleDisConnect(0);
}

// Paths reach the files through the wide-character calls: a folder named in Arabic works,
// whatever the system's code page.
TEST(WindowsPaths, AFolderNamedInArabicTakesAFile) {
  namespace fs = std::filesystem;
  const std::string arabic = "\xD9\x85\xD8\xAC\xD9\x84\xD8\xAF";  // "مجلد" in UTF-8
  const auto utf8Of = [](const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
  };
  const std::string name = "kvs_" + arabic;
  // The name goes through u8string, so the directory holds the Arabic characters whatever the
  // narrow code page is.
  const fs::path dir = fs::temp_directory_path() / fs::path(std::u8string(name.begin(), name.end()));
  fs::create_directories(dir);
  const fs::path file = dir / "bar.bin";
  // Removes any leftover file, so the existence check proves that this call wrote it.
  fs::remove(file);
  // The DLL receives the path as UTF-8 bytes.
  const std::string utf8 = utf8Of(file);
  const char* formats = R"([{"BarFormat": "21LLLLLWWWWWC", "BarKind": 0, "OffsetLen": 0}])";
  ASSERT_EQ(kvscaleGenCustomBarBin(0, formats, utf8.c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_GT(fs::file_size(file), 0u);
  fs::remove_all(dir);
}

// Four instances, both protocols over each transport, each named by Name.
INSTANTIATE_TEST_SUITE_P(Links, Families,
                         ::testing::Values(Link{1, Via::Udp}, Link{2, Via::Udp},
                                           Link{1, Via::Tcp}, Link{2, Via::Tcp}),
                         Name);

}  // namespace
