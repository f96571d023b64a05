#include "untrusted/listening_sockets.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "fake_clock.h"

namespace popnote {
namespace {

using std::string_literals::operator""s;

// One record of the kernel's answer, as sock_diag writes it: the record of a socket, then
// its attributes, each padded to four bytes.
struct Record {
  uint64_t inode;
  uint8_t state = TCP_LISTEN;
  std::string name;
  bool has_name = true;
  uint32_t owner = 1000;
  uint32_t kernel_device = 0;  // the kernel's form: major << 20 | minor
  uint64_t file_inode = 0;
};

void AppendAttribute(std::string& body, uint16_t type, const void* value, size_t size) {
  rtattr header{};
  header.rta_len = static_cast<uint16_t>(RTA_LENGTH(size));
  header.rta_type = type;
  body.append(reinterpret_cast<const char*>(&header), sizeof header);
  body.append(static_cast<const char*>(value), size);
  body.append(RTA_ALIGN(size) - size, '\0');
}

std::string Message(uint16_t type, const std::string& body) {
  nlmsghdr header{};
  header.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(body.size()));
  header.nlmsg_type = type;
  std::string message(reinterpret_cast<const char*>(&header), sizeof header);
  message += body;
  message.append(NLMSG_ALIGN(message.size()) - message.size(), '\0');
  return message;
}

std::string Datagram(const std::vector<Record>& records) {
  std::string datagram;
  for (const Record& record : records) {
    unix_diag_msg socket{};
    socket.udiag_family = AF_UNIX;
    socket.udiag_type = SOCK_STREAM;
    socket.udiag_state = record.state;
    socket.udiag_ino = static_cast<uint32_t>(record.inode);
    std::string body(reinterpret_cast<const char*>(&socket), sizeof socket);
    if (record.has_name)
      AppendAttribute(body, UNIX_DIAG_NAME, record.name.data(), record.name.size());
    AppendAttribute(body, UNIX_DIAG_UID, &record.owner, sizeof record.owner);
    if (record.file_inode != 0) {
      const unix_diag_vfs file = {static_cast<uint32_t>(record.file_inode), record.kernel_device};
      AppendAttribute(body, UNIX_DIAG_VFS, &file, sizeof file);
    }
    datagram += Message(SOCK_DIAG_BY_FAMILY, body);
  }
  return datagram;
}

TEST(ListeningSocketsTest, TakesTheWantedListeningSocketsWithAddressOwnerAndFile) {
  // A forged line of /proc/net/unix is only a name here, and stays one.
  const std::string forged = "\0x\nx 0 0 10000 1 1 4242 /tmp/.X11-unix/X91"s;
  const std::string datagram = Datagram({
      {10, TCP_LISTEN, "/tmp/.X11-unix/X0", true, 0, (8U << 20) | 3, 777},
      {11, TCP_LISTEN, "\0/tmp/.X11-unix/X0"s, true, 0},
      {12, TCP_LISTEN, forged, true, 1001},
      {13, TCP_ESTABLISHED, "/tmp/.X11-unix/X0", true, 0},       // a connection, not listening
      {14, TCP_LISTEN, "/run/user/1000/wayland-1", true, 1000},  // not wanted
      {15, TCP_LISTEN, "", false, 1000},                         // no address
  });
  std::vector<ListeningSocket> found;
  EXPECT_EQ(TakeListeningSockets(datagram, {10, 11, 12, 13, 15}, found), AnswerPart::kMore);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].inode, 10u);
  EXPECT_EQ(found[0].address, "/tmp/.X11-unix/X0");
  EXPECT_EQ(found[0].owner, 0u);
  ASSERT_TRUE(found[0].file);
  EXPECT_EQ(found[0].file->device, makedev(8, 3));
  EXPECT_EQ(found[0].file->inode, 777u);
  EXPECT_EQ(found[1].address, "\0/tmp/.X11-unix/X0"s);
  EXPECT_FALSE(found[1].file);
  EXPECT_EQ(found[2].address, forged);
  EXPECT_EQ(found[2].owner, 1001u);
  EXPECT_EQ(found[3].inode, 15u);
  EXPECT_EQ(found[3].address, "");
}

TEST(ListeningSocketsTest, TheAnswerEndsDoneOrFailed) {
  std::vector<ListeningSocket> found;
  const std::string done = Message(NLMSG_DONE, std::string(4, '\0'));
  EXPECT_EQ(TakeListeningSockets(Datagram({{20, TCP_LISTEN, ""}}) + done, {20}, found),
            AnswerPart::kDone);
  EXPECT_EQ(found.size(), 1u);
  EXPECT_EQ(TakeListeningSockets(Message(NLMSG_ERROR, std::string(20, '\0')), {20}, found),
            AnswerPart::kFailed);
  // A record longer than the datagram, or shorter than its own header.
  std::string cut = Datagram({{21, TCP_LISTEN, ""}});
  EXPECT_EQ(TakeListeningSockets(cut.substr(0, cut.size() - 4), {21}, found), AnswerPart::kFailed);
  std::string short_header = cut;
  short_header[0] = 4;
  short_header[1] = short_header[2] = short_header[3] = 0;
  EXPECT_EQ(TakeListeningSockets(short_header, {21}, found), AnswerPart::kFailed);
  EXPECT_EQ(found.size(), 1u);
  EXPECT_EQ(TakeListeningSockets("", {21}, found), AnswerPart::kMore);
  // A message may be its header alone, its end among them.
  const std::string bare_done = Message(NLMSG_DONE, "");
  EXPECT_EQ(TakeListeningSockets(Datagram({{22, TCP_LISTEN, "/tmp/.X11-unix/X2"}}) + bare_done,
                                 {22}, found),
            AnswerPart::kDone);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].address, "/tmp/.X11-unix/X2");
}

// The name's attribute, just after the socket's record, claims far more bytes than the
// record holds, or fewer than its own header: it and the attributes after it are left out.
TEST(ListeningSocketsTest, AnAttributeOfAWrongLengthIsLeftOutWithTheRest) {
  for (const uint8_t length : {0xF0, 0, 3}) {
    std::string datagram = Datagram({{30, TCP_LISTEN, "/tmp/.X11-unix/X1", true, 1000}});
    const size_t attribute = NLMSG_LENGTH(0) + NLMSG_ALIGN(sizeof(unix_diag_msg));
    datagram[attribute] = static_cast<char>(length);
    std::vector<ListeningSocket> found;
    EXPECT_EQ(TakeListeningSockets(datagram, {30}, found), AnswerPart::kMore);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, "") << int{length};
    EXPECT_FALSE(found[0].owner) << int{length};
  }
}

// Only the records of sockets are taken: a message of another type, whatever it holds, is
// passed over.
TEST(ListeningSocketsTest, AMessageOfAnotherTypeIsNoRecord) {
  std::string datagram = Datagram({{31, TCP_LISTEN, "/tmp/.X11-unix/X1"}});
  const uint16_t other = NLMSG_NOOP;
  std::memcpy(&datagram[offsetof(nlmsghdr, nlmsg_type)], &other, sizeof other);
  std::vector<ListeningSocket> found;
  EXPECT_EQ(TakeListeningSockets(datagram, {31}, found), AnswerPart::kMore);
  EXPECT_TRUE(found.empty());
}

TEST(ListeningSocketsTest, SocketInodeOfAnOpenFilesLink) {
  const struct {
    std::string link;
    uint64_t inode;
  } cases[] = {
      {"socket:[154751]", 154751},
      {"socket:[18446744073709551615]", UINT64_MAX},
      {"socket:[18446744073709551616]", 0},
      {"socket:[99999999999999999999]", 0},
      {"socket:[]", 0},
      {"socket:[12a]", 0},
      {"socket:[12", 0},
      {"pipe:[154751]", 0},
      {"/tmp/.X11-unix/X0", 0},
      {"anon_inode:[eventfd]", 0},
      {"", 0},
      {"socket:[-1]", 0},
      {"socket:[-]", 0},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(SocketInode(test_case.link), test_case.inode) << test_case.link;
  }
}

// The real kernel, asked about sockets of this test's own.
class KernelSocketsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/popnote-sockets-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    for (const int socket : sockets_) close(socket);
    unlink((folder_ + "/socket").c_str());
    unlink((folder_ + "/moved").c_str());
    rmdir(folder_.c_str());
  }

  // A stream socket bound to `address` (a path, or a zero byte and an abstract name),
  // listening if `listen_on`; its inode.
  uint64_t Bound(const std::string& address, bool listen_on = true) {
    const int made = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockets_.push_back(made);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::memcpy(name.sun_path, address.data(), address.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
    EXPECT_EQ(bind(made, reinterpret_cast<sockaddr*>(&name), length), 0) << std::strerror(errno);
    if (listen_on) {
      EXPECT_EQ(listen(made, 1), 0);
    }
    struct stat status;
    EXPECT_EQ(fstat(made, &status), 0);
    return status.st_ino;
  }

  std::string folder_;
  std::vector<int> sockets_;
};

TEST_F(KernelSocketsTest, TheKernelsRecordsOfSocketsNamedToForgeLines) {
  const std::string forged =
      "\0x\nx 0 0 10000 1 1 4242 /tmp/.X11-unix/X91 "s + std::to_string(getpid());
  const std::string path = folder_ + "/socket";
  const uint64_t abstract = Bound(forged);
  const uint64_t at_path = Bound(path);
  const uint64_t connected_only =
      Bound("\0popnote-not-listening-"s + std::to_string(getpid()), false);
  std::vector<ListeningSocket> found =
      ListeningSockets({abstract, at_path, connected_only}, SystemClock());
  std::sort(found.begin(), found.end(), [](const ListeningSocket& a, const ListeningSocket& b) {
    return a.address < b.address;
  });
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].inode, abstract);
  EXPECT_EQ(found[0].address, forged);
  EXPECT_EQ(found[0].owner, geteuid());
  EXPECT_FALSE(found[0].file);
  EXPECT_EQ(found[1].inode, at_path);
  EXPECT_EQ(found[1].address.substr(0, path.size()), path);
  EXPECT_EQ(found[1].owner, geteuid());
  ASSERT_TRUE(found[1].file);
  EXPECT_EQ(OwnerOfSocketFile(path, *found[1].file), geteuid());
  // Another socket at the same path is not the one that was bound there.
  ASSERT_EQ(unlink(path.c_str()), 0);
  Bound(path);
  EXPECT_EQ(OwnerOfSocketFile(path, *found[1].file), std::nullopt);
  EXPECT_EQ(OwnerOfSocketFile(folder_, *found[1].file), std::nullopt);
  EXPECT_TRUE(ListeningSockets({}, SystemClock()).empty());
}

// The kernel's whole answer is there as soon as it is asked: nothing is waited for.
TEST_F(KernelSocketsTest, TheAnswerIsTakenWithoutWaiting) {
  const uint64_t listening = Bound("\0popnote-listening-"s + std::to_string(getpid()));
  FakeClock clock;
  EXPECT_EQ(ListeningSockets({listening}, clock).size(), 1u);
  EXPECT_EQ(clock.Milliseconds(), 0);
}

// A socket's file is the one the kernel says it was bound to, at its path itself: another
// file, even a link to that one, is not it.
TEST_F(KernelSocketsTest, TheOwnerOfTheSocketsOwnFileAlone) {
  const std::string path = folder_ + "/socket";
  const std::vector<ListeningSocket> found = ListeningSockets({Bound(path)}, SystemClock());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(found[0].file);
  const SocketFile file = *found[0].file;
  if (geteuid() == 0) {
    // Whose the file is, not whose the socket.
    ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
    EXPECT_EQ(OwnerOfSocketFile(path, file), 4321u);
  } else {
    EXPECT_EQ(OwnerOfSocketFile(path, file), geteuid());
  }
  SocketFile elsewhere = file;
  ++elsewhere.device;
  EXPECT_EQ(OwnerOfSocketFile(path, elsewhere), std::nullopt);
  const std::string moved = folder_ + "/moved";
  ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
  ASSERT_EQ(symlink(moved.c_str(), path.c_str()), 0);
  EXPECT_EQ(OwnerOfSocketFile(path, file), std::nullopt);
}

}  // namespace
}  // namespace popnote
