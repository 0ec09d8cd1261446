// The transfer commands against a scripted server: exact command sequences,
// both passive reply shapes and broken ones, active mode with its peer
// check, refusals, quoting, full disks and silent servers.
#include "tests/support/test_session.h"
#include "tests/support/ftp_servers.h"
#include "tests/transfer/datatransfer/transfer_fixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace testsupport;

namespace {

// {port} stands for the last two of the six numbers, the high and low byte of the data port.
// ReplyPassive fills them in, because the port is known only at run time.
const char *kPassiveReply = "227 Entering Passive Mode (127,0,0,1,{port})";

// PASV answered, the client connects, then the store command and the data.
Script &PassiveStore(Script &script, const std::string &command)
{
    // The steps are appended to the caller's script and the same script is returned, so several
    // stores can be chained on one control connection. The store command may be expected before
    // AcceptData even if the client connects first: the connection waits in the listener's queue.
    return script.Expect("PASV").ReplyPassive(kPassiveReply)
        .Expect(command).AcceptData().Reply("150 go ahead").ReceiveData().Reply("226 stored");
}

// PORT (its port is of the moment), RETR f, and the data.
Script ActiveRetrieve(Script script, const std::string &data)
{
    // The script is taken by value so that a temporary can be passed, with earlier steps such as a
    // failed PASV already in it. The server connects back only after its 150, when the client has
    // long been listening on the port it announced.
    return script.ExpectPrefix("PORT 127,0,0,1,").Reply("200 PORT ok")
        .Expect("RETR f").Reply("150 here it comes")
        .ConnectBack().SendData(data).CloseData().Reply("226 done");
}

} // namespace

// ---- type selection ----

TEST_F(TransferTest, AutomaticTypeFollowsTheExtensionAndStartsOverOnANewConnection)
{
    programSettings.autoMode = true;
    int typeNotices = 0;
    SetTransferTypeChangedHook([&] { ++typeNotices; });
    WriteFileBytes(Path("notes.txt"), "text\r\n");
    // The length is given because the first byte is a NUL, which would otherwise end the string at
    // once.
    WriteFileBytes(Path("data.bin"), std::string("\0\1\2", 3));

    // The first text file needs no TYPE: a new connection starts in ASCII.
    Script script;
    // The TYPE step is appended after the first store's 226, so it must arrive between the two
    // stores and before the second PASV.
    PassiveStore(script, "STOR notes.txt").Expect("TYPE I").Reply("200 Type I");
    PassiveStore(script, "STOR data.bin").Expect("TYPE A").Reply("200 Type A");
    PassiveStore(script, "STOR more.txt");
    ScriptedFtpServer server(script);
    currentProfile.passive = true;
    ASSERT_NE(Attach(server.Port()), kNoSocket);

    std::string cmd = "STOR notes.txt";
    // The type passed in is the opposite of what the extension calls for, here and in the next two
    // calls. The result shows that automatic mode overrides it.
    EXPECT_EQ(SendFile(testSession, cmd, Path("notes.txt"), 'I'), ReplyCompletion);
    EXPECT_EQ(programSettings.transferMode, 'A');
    cmd = "STOR data.bin";
    EXPECT_EQ(SendFile(testSession, cmd, Path("data.bin"), 'A'), ReplyCompletion);
    EXPECT_EQ(programSettings.transferMode, 'I');
    cmd = "STOR more.txt";
    EXPECT_EQ(SendFile(testSession, cmd, Path("notes.txt"), 'I'), ReplyCompletion);
    // Three transfers give three notices, although only two TYPE commands were sent: the first
    // file used the type the connection started with.
    EXPECT_EQ(typeNotices, 3);
    ASSERT_TRUE(server.ScriptFollowed(5000));
    // Sent unchanged, CR LF and all, in type A too.
    EXPECT_EQ(server.DataReceived(), "text\r\n" + std::string("\0\1\2", 3) + "text\r\n");

    // A new connection: the server is back in ASCII, so binary needs TYPE I again.
    testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    Script anew = Script().Expect("TYPE I").Reply("200 Type I");
    ScriptedFtpServer again(PassiveStore(anew, "STOR x.bin"));
    ResetTransferType(testSession);
    Attach(again.Port());
    cmd = "STOR x.bin";
    EXPECT_EQ(SendFile(testSession, cmd, Path("data.bin"), 'A'), ReplyCompletion);
    ASSERT_TRUE(again.ScriptFollowed(5000));
}

TEST_F(TransferTest, LocalByteSizeSendsTypeL8)
{
    // Refusing PORT with 500 ends the transfer early. The TYPE exchange is over by then, so no
    // data connection is needed to check it.
    ScriptedFtpServer server(
        Script().Expect("TYPE L 8").Reply("200 ok").ExpectPrefix("PORT ").Reply("500 no PORT"));
    Attach(server.Port());
    EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'L'), ReplyNone);
    EXPECT_EQ(testSession.typeSent, 'L');
    ASSERT_TRUE(server.ScriptFollowed(5000, ScriptedFtpServer::LaterCommands::Allowed));
    EXPECT_TRUE(LoggedContaining("] port cmd failed."));
    EXPECT_TRUE(HeardErrorSound());
}

// ---- store ----

TEST_F(TransferTest, RefusedStouFallsBackToStor)
{
    programSettings.sendUnique = true;
    currentProfile.passive = true;
    // With typeSent equal to the type asked for, the client sends no TYPE, which is why the script
    // starts directly with PASV. Many of the tests below do the same.
    testSession.typeSent = 'I';
    WriteFileBytes(Path("x"), "payload");
    // PASV appears only once: after STOU is refused, STOR goes out for the same data connection,
    // which the server accepts only then.
    ScriptedFtpServer server(Script()
                                 .Expect("PASV").ReplyPassive(kPassiveReply)
                                 .Expect("STOU x").Reply("500 STOU unknown")
                                 .Expect("STOR x").AcceptData().Reply("150 ok").ReceiveData().Reply("226 ok"));
    Attach(server.Port());
    std::string cmd = "STOR x";
    EXPECT_EQ(SendFile(testSession, cmd, Path("x"), 'I'), ReplyCompletion);
    // The fallback must leave the caller's command text as STOR, whatever was sent in between.
    EXPECT_EQ(cmd, "STOR x");
    ASSERT_TRUE(server.ScriptFollowed(5000));
    EXPECT_EQ(server.DataReceived(), "payload");
}

TEST_F(TransferTest, UnreadableLocalFileIsReportedAndSoundsTheError)
{
    testSession.typeSent = 'I';
    // No STOR: it would have emptied the server's copy of the file.
    ScriptedFtpServer server(Script().Expect("NOOP").Reply("200 still here"));
    Attach(server.Port());
    std::string cmd = "STOR gone";
    EXPECT_EQ(SendFile(testSession, cmd, Path("gone"), 'I'), ReplyNone);
    // The script expects nothing but NOOP, so a STOR, PASV or PORT from either the plain or the
    // resumed store would break it.
    EXPECT_EQ(ResumeSendFile(testSession, cmd, Path("gone"), 'I'), ReplyNone);
    EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyCompletion);
    EXPECT_TRUE(server.ScriptFollowed(5000));
    // 2 is ENOENT, the error number for a file that does not exist.
    EXPECT_TRUE(Logged("failed to open file " + Path("gone") + " (2)"));
    EXPECT_TRUE(HeardErrorSound());
}

// ---- passive replies ----

TEST_F(TransferTest, BothPassiveReplyShapesConnectToTheControlPeer)
{
    struct Case {
        const char *reply;
        const char *announced; // logged as ignored, or null when it is the control peer
    } cases[] = {
        {"227 Entering Passive Mode (10,1,2,3,{port})", "10.1.2.3"},
        {"227 ok 127,0,0,1,{port}", nullptr},
        {"227 spaced ( 64, 1 ,2,3,{port} )", "64.1.2.3"},
    };
    currentProfile.passive = true;
    testSession.typeSent = 'I';
    for (const Case &c : cases) {
        // The log is searched below, so lines from the previous case must not be able to satisfy
        // this one.
        ClearMessageHistoryForTesting();
        ScriptedFtpServer server(Script()
                                     .Expect("PASV").ReplyPassive(c.reply).AcceptData()
                                     .Expect("RETR f").Reply("150 Opening BINARY mode data connection for f (5 bytes)")
                                     .SendData("hello").CloseData().Reply("226 done"));
        Attach(server.Port());
        EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyCompletion) << c.reply;
        EXPECT_EQ(ReadFileBytes(Path("f")), "hello");
        EXPECT_EQ(testSession.transfer.expectedSize, 0); // announced as 5, and ended by the summary
        EXPECT_EQ(testSession.transfer.statusText, "150 Opening BINARY mode data connection for f (5 bytes)");
        EXPECT_TRUE(LoggedContaining("Link-UPing to 127.0.0.1:")) << c.reply;
        if (c.announced) {
            EXPECT_TRUE(Logged(std::string("PASV address ") + c.announced + " ignored, using 127.0.0.1")) << c.reply;
        }
        EXPECT_TRUE(LoggedContaining("Received 5 bytes")) << c.reply;
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

TEST_F(TransferTest, UnusablePassiveRepliesFallBackToPort)
{
    // The bad replies have too few numbers, a number over 255, a sign, port 0, or a number too
    // large for 64 bits. For comparison, a valid ending of 4,5 would mean port 4 * 256 + 5 = 1029.
    // The 425 is a plain refusal with nothing to parse, so no message is expected for it.
    struct Case {
        const char *reply;
        const char *message;
    } cases[] = {
        {"227 weird", "unable to parse info 227 weird"},
        {"227 (1,2,3,4,5)", "bad address in 1,2,3,4,5"},
        {"227 (300,1,2,3,4,5)", "bad address in 300,1,2,3,4,5"},
        {"227 (127,0,0,1,4,999)", "bad address in 127,0,0,1,4,999"},
        {"227 (-1,0,0,1,4,5)", "bad address in -1,0,0,1,4,5"},
        {"227 (127,0,0,1,+4,5)", "bad address in 127,0,0,1,+4,5"},
        {"227 (127,0,0,1,0,0)", "bad address in 127,0,0,1,0,0"},
        {"227 (99999999999999999999,0,0,1,4,5)", "bad address in 99999999999999999999,0,0,1,4,5"},
        {"425 no passive", nullptr},
    };
    currentProfile.passive = true;
    testSession.typeSent = 'I';
    for (const Case &c : cases) {
        ClearMessageHistoryForTesting();
        // After the failed PASV the client must go on to PORT on the same control connection. The
        // text "fallback" can reach the file only by that route.
        ScriptedFtpServer server(ActiveRetrieve(Script().Expect("PASV").Reply(c.reply), "fallback"));
        Attach(server.Port());
        EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyCompletion) << c.reply;
        EXPECT_EQ(ReadFileBytes(Path("f")), "fallback") << c.reply;
        if (c.message) {
            EXPECT_TRUE(Logged(c.message)) << c.reply;
        }
        ASSERT_TRUE(server.ScriptFollowed(5000)) << c.reply;
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

TEST_F(TransferTest, PasvNotUnderstoodTriesXpsv)
{
    currentProfile.passive = true;
    testSession.typeSent = 'I';
    // A 500 means the command is unknown, so the client tries XPSV before giving up passive mode.
    // A 425 is different: in the test above it leads straight to PORT.
    ScriptedFtpServer server(Script()
                                 .Expect("PASV").Reply("500 PASV?")
                                 .Expect("XPSV").ReplyPassive(kPassiveReply).AcceptData()
                                 .Expect("RETR f").Reply("150 ok").SendData("x").CloseData().Reply("226 ok"));
    Attach(server.Port());
    EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyCompletion);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_EQ(ReadFileBytes(Path("f")), "x");
}

// ---- active mode ----

TEST_F(TransferTest, PortAnnouncesTheControlConnectionsLocalAddressAndTheListenerPort)
{
    testSession.typeSent = 'I';
    ScriptedFtpServer server(ActiveRetrieve(Script(), "abc"));
    Attach(server.Port());
    EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyCompletion);
    EXPECT_EQ(ReadFileBytes(Path("f")), "abc");
    unsigned port = 0;
    // The listener's port is chosen at run time, so it is read back from the log, as the number
    // after the last space of the line.
    for (const std::string &line : Log())
        if (line.find("] listener 127.0.0.1 port ") != std::string::npos) // not every interface
            port = static_cast<unsigned>(std::stoul(line.substr(line.rfind(' ') + 1)));
    ASSERT_NE(port, 0u);
    const auto t = server.Transcript();
    ASSERT_GE(t.size(), 1u);
    // PORT carries the port as high and low byte: 50000 would be sent as 195,80, since 195 * 256 +
    // 80 = 50000.
    EXPECT_EQ(t[0], "PORT 127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF));
    EXPECT_TRUE(LoggedContaining("] accept from 127.0.0.1 port "));
    EXPECT_TRUE(LoggedContaining("] looking for completion line"));
    // Neither the listener nor the data socket may outlive the transfer.
    EXPECT_EQ(testSession.listenSocket, kNoSocket);
    EXPECT_EQ(testSession.dataSocket, kNoSocket);
}

TEST_F(TransferTest, ActiveModeTurnsAwayAForeignPeer)
{
    testSession.typeSent = 'I';
    ScriptedFtpServer server(Script()
                                 .ExpectPrefix("PORT ").Reply("200 PORT ok")
                                 .Expect("RETR f").Reply("150 here")
                                 .ConnectBack("127.0.0.2").Pause(200).ConnectBack()
                                 .SendData("genuine").CloseData().Reply("226 done"));
    Attach(server.Port());
    EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyCompletion);
    EXPECT_EQ(ReadFileBytes(Path("f")), "genuine");
    EXPECT_TRUE(LoggedContaining("data connection from 127.0.0.2 port "));
}

TEST_F(TransferTest, AnAcceptThatNeverComesEndsWithTheReplyTimer)
{
    // One tick at the shortened period of 100 ms makes the timer run out quickly, so the test need
    // not wait for a real timeout.
    currentProfile.timeout = 5; // one tick
    SetReplyTimerPeriodForTesting(100);
    testSession.typeSent = 'I';
    // Only a foreign peer connects: the wait goes on and the timer ends it.
    ScriptedFtpServer server(Script()
                                 .ExpectPrefix("PORT ").Reply("200 PORT ok")
                                 .Expect("RETR f").Reply("150 here")
                                 .ConnectBack("127.0.0.3").Pause(3000));
    Attach(server.Port());
    WriteFileBytes(Path("keep"), "old");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("keep"), 'I'), ReplyNone);
    // The bound is shorter than the server's 3000 ms pause, so the wait was ended by the client's
    // timer and not by the server going away.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(Logged("accept: Blocking call cancelled"));
    EXPECT_EQ(testSession.listenSocket, kNoSocket);
    EXPECT_EQ(ReadFileBytes(Path("keep")), "old"); // the data connection never came
}

// ---- refusals leave local files alone ----

TEST_F(TransferTest, RefusedRetrieveKeepsTheLocalFile)
{
    testSession.typeSent = 'I';
    for (bool passive : {true, false}) {
        currentProfile.passive = passive;
        sounds_.clear();
        WriteFileBytes(Path("mine"), "precious");
        // In passive mode the data connection is already open when RETR is refused. In active mode
        // the server never connects back, so the listener must be closed without an accept. Both
        // paths have to leave the sockets released and the local file as it was.
        Script script = passive ? Script().Expect("PASV").ReplyPassive(kPassiveReply).AcceptData()
                                : Script().ExpectPrefix("PORT ").Reply("200 PORT ok");
        ScriptedFtpServer server(script.Expect("RETR mine").Reply("550 No such file"));
        Attach(server.Port());
        const ReplyClass c = ReceiveFile(testSession, "RETR mine", Path("mine"), 'I');
        // Passive gives the refusal's class at once; active gives nothing and sounds the error.
        EXPECT_EQ(c, passive ? ReplyPermanent : ReplyNone);
        EXPECT_EQ(HeardErrorSound(), !passive);
        EXPECT_EQ(ReadFileBytes(Path("mine")), "precious");
        EXPECT_EQ(testSession.listenSocket, kNoSocket);
        EXPECT_EQ(testSession.dataSocket, kNoSocket);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

TEST_F(TransferTest, QuotedRetryForHostType6024)
{
    currentProfile.hostType = 6024;
    testSession.typeSent = 'I';
    // For this host type a 550 leads to a second RETR with the name in single quotes. There is no
    // second PORT in the script, so the listener from the first attempt has to stay open. The
    // quotes go only to the server: the local file keeps its plain name.
    ScriptedFtpServer server(Script()
                                 .ExpectPrefix("PORT ").Reply("200 PORT ok")
                                 .Expect("RETR name").Reply("550 not found")
                                 .Expect("RETR 'name'").Reply("150 ok")
                                 .ConnectBack().SendData("member").CloseData().Reply("226 ok"));
    Attach(server.Port());
    EXPECT_EQ(ReceiveFile(testSession, "RETR name", Path("name"), 'I'), ReplyCompletion);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_EQ(ReadFileBytes(Path("name")), "member");
}

TEST(QuoteCommandArgument, QuotesTheArgumentWithinItsCapacity)
{
    // The opening quote goes before the first non-blank after the command, and later spaces stay
    // inside the quotes. The longest result is 99 characters: "RETR " is 5, 92 letters and 2
    // quotes make 99, while 93 letters would make 100 and the text is left alone.
    struct {
        std::string in, out;
    } cases[] = {
        {"RETR name", "RETR 'name'"},
        {"RETR   a b", "RETR   'a b'"},
        {"NLST", "NLST''"},
        {"RETR " + std::string(92, 'x'), "RETR '" + std::string(92, 'x') + "'"},
        {"RETR " + std::string(93, 'x'), "RETR " + std::string(93, 'x')}, // would not fit: unchanged
    };
    for (auto &c : cases) {
        std::string text = c.in;
        EXPECT_EQ(QuoteCommandArgument(text), c.out);
    }
}

TEST_F(TransferTest, LocalFileInAMissingDirectorySendsNothing)
{
    // The script's single step waits for any command at all. It must stay unfinished, because the
    // local file is opened before TYPE or PORT is sent.
    ScriptedFtpServer server({ReadCommand()});
    Attach(server.Port());
    const std::string path = Path("no/such/dir/f");
    EXPECT_EQ(ReceiveFile(testSession, "RETR f", path, 'A'), ReplyNone);
    EXPECT_TRUE(Logged("FAILED TO OPEN " + path + " FOR WRITE!"));
    // A false result after 300 ms means that no command arrived in that time.
    EXPECT_FALSE(server.WaitScriptDone(300));
    EXPECT_TRUE(server.Transcript().empty());
}

TEST_F(TransferTest, RefusedWhenBusyOrNotConnected)
{
    std::string cmd = "STOR x";
    // This session was never attached, so it has no control socket to send on.
    Session none;
    EXPECT_EQ(SendFile(none, cmd, Path("x"), 'I'), ReplyNone);
    EXPECT_TRUE(Logged("no ctrl_skt, ignored"));
    ScriptedFtpServer server({ReadCommand()});
    Attach(server.Port());
    // A depth above zero marks a command as still running, which makes a new transfer refuse to
    // start. It is set back to zero so that the session is idle again afterwards.
    testSession.commandDepth = 1;
    EXPECT_EQ(ReceiveFile(testSession, "RETR x", Path("x"), 'A'), ReplyNone);
    testSession.commandDepth = 0;
    EXPECT_TRUE(Logged("command in process, ignored"));
    // The refusal comes before the local file is opened, so not even an empty one may appear.
    EXPECT_FALSE(std::filesystem::exists(Path("x")));
}

// ---- the receive loop ----

TEST_F(TransferTest, EmptyAndOverlongDataArriveWhole)
{
    currentProfile.passive = true;
    testSession.typeSent = 'I';
    const std::string big = RandomBytes(300000, 7);
    // The size in the 150 reply is only an announcement: 300000 bytes arrive where 3 were
    // promised, and the end of the data connection decides. The last case mixes CR LF, a bare LF
    // and a bare CR to show that none of them is converted.
    struct Case {
        std::string status;
        std::string data;
    } cases[] = {
        {"150 Opening (0 bytes)", ""},          // a data connection that closes at once
        {"150 Opening (3 bytes)", big},          // far more than announced: all of it is kept
        {"150 Opening", std::string("a\r\nb\nc\rd")}, // line ends untouched
    };
    for (const Case &c : cases) {
        ClearMessageHistoryForTesting();
        // With old contents in place, the zero-byte case shows that an empty transfer replaces the
        // file with an empty one and does not leave it alone.
        WriteFileBytes(Path("f"), "old contents");
        ScriptedFtpServer server(Script()
                                     .Expect("PASV").ReplyPassive(kPassiveReply).AcceptData()
                                     .Expect("RETR f").Reply(c.status)
                                     .SendData(c.data, 65536).CloseData().Reply("226 done"));
        Attach(server.Port());
        EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyCompletion);
        // Comparing inside EXPECT_TRUE keeps up to 300000 random bytes out of the failure message.
        EXPECT_TRUE(ReadFileBytes(Path("f")) == c.data) << c.status;
        // rfind with position 0 can match only at the start, so this checks that the summary
        // begins with the exact byte count.
        EXPECT_EQ(LastSummary().rfind("Received " + std::to_string(c.data.size()) + " bytes", 0), 0u) << LastSummary();
        EXPECT_NE(LastSummary().find("succeeded"), std::string::npos);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

TEST_F(TransferTest, SilentDataConnectionEndsWithTheReplyTimer)
{
    currentProfile.timeout = 5;
    SetReplyTimerPeriodForTesting(100);
    currentProfile.passive = true;
    testSession.typeSent = 'I';
    // The server sends 4 bytes and then goes quiet for 4000 ms without closing. The 3-second bound
    // below is shorter, so only the client's timer can have ended the receive.
    ScriptedFtpServer server(Script()
                                 .Expect("PASV").ReplyPassive(kPassiveReply).AcceptData()
                                 .Expect("RETR f").Reply("150 Opening")
                                 .SendData("part").Pause(4000));
    Attach(server.Port());
    const auto t0 = std::chrono::steady_clock::now();
    const ReplyClass c = ReceiveFile(testSession, "RETR f", Path("f"), 'I');
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_EQ(c, ReplyTransient); // no completion reply either
    EXPECT_TRUE(Logged("recv: Blocking call cancelled"));
    EXPECT_NE(LastSummary().find("Received 4 bytes"), std::string::npos);
    EXPECT_NE(LastSummary().find("failed"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Path("f"))); // a part of a file is no file
    // The directory must be empty: no partly received file may be left under any other name
    // either.
    EXPECT_EQ(FilesIn(Path("")), std::vector<std::string>{});
}

TEST_F(TransferTest, FullDiskAbortsWithUrgentAbor)
{
    currentProfile.passive = true;
    testSession.typeSent = 'I';
    const std::string data = RandomBytes(1 << 20, 3);
    // The server offers 1048576 bytes, far beyond the 65536 the limit allows, so the write error
    // comes in the middle of the data. UrgentInline keeps the urgent bytes sent with the abort in
    // the normal stream, so that the script can read ABOR in order.
    ScriptedFtpServer server(Script()
                                 .UrgentInline()
                                 .Expect("PASV").ReplyPassive(kPassiveReply).AcceptData()
                                 .Expect("RETR f").Reply("150 Opening")
                                 .SendData(data, 65536).CloseData()
                                 .Expect("ABOR").Reply("426 aborted").Reply("226 ABOR command successful")
                                 .Expect("NOOP").Reply("200 still here"));
    Attach(server.Port());
    WriteFileBytes(Path("f"), "old contents");
    // It is declared outside the block so that the result outlives the size limit, which ends at
    // the closing brace. The checks and any later writes then run without the limit.
    ReplyClass result = ReplyNone;
    {
        // The disk is full after 64 KiB: writes beyond fail as they would there.
        FileSizeLimit full(64 * 1024);
        result = ReceiveFile(testSession, "RETR f", Path("f"), 'I');
    }
    // The transfer counts as a failure although the last reply read was a 226: that one answers
    // ABOR, not RETR.
    EXPECT_EQ(result, ReplyTransient);
    EXPECT_EQ(ReadFileBytes(Path("f")), "old contents");
    // The old file is still whole and nothing lies beside it, so the 64 KiB already received were
    // discarded.
    EXPECT_EQ(FilesIn(Path("")), std::vector<std::string>{"f"});
    EXPECT_TRUE(Logged("File error on WRITE! Aborted"));
    EXPECT_TRUE(Logged("You MAY have to press Cancel and/or Close this Connection."));
    EXPECT_NE(LastSummary().find("transfer failed"), std::string::npos);
    // Both replies to the abort were read: the next command gets its own.
    EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyCompletion);
    EXPECT_STREQ(ReplyText().c_str(), "200 still here");
    ASSERT_TRUE(server.ScriptFollowed(5000));
}

// Some servers answer an abort of a transfer whose data connection is gone
// with one 225 and nothing else: that is the whole answer, taken at once.
TEST_F(TransferTest, ASingle225IsTheWholeAnswerToAnAbort)
{
    currentProfile.passive = true;
    // A client that expected a second reply would wait until this timer ran out. At 20 that is
    // four ticks, as 5 is one, and the time check below would catch it.
    currentProfile.timeout = 20;
    testSession.typeSent = 'I';
    const std::string data = RandomBytes(1 << 20, 4);
    ScriptedFtpServer server(Script()
                                 .UrgentInline()
                                 .Expect("PASV").ReplyPassive(kPassiveReply).AcceptData()
                                 .Expect("RETR f").Reply("150 Opening")
                                 .SendData(data, 65536).CloseData()
                                 .Expect("ABOR").Reply("225 ABOR command successful; data channel closed.")
                                 .Expect("NOOP").Reply("200 still here"));
    Attach(server.Port());
    const auto t0 = std::chrono::steady_clock::now();
    {
        FileSizeLimit full(64 * 1024);
        // The result is not checked: what counts here is how soon the call returns and whether the
        // next command is still in step.
        ReceiveFile(testSession, "RETR f", Path("f"), 'I');
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "waited for a reply that never comes";
    EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyCompletion);
    // If the client still owed itself a second abort reply, it would take this 200 for it and NOOP
    // would be left without an answer.
    EXPECT_STREQ(ReplyText().c_str(), "200 still here");
    ASSERT_TRUE(server.ScriptFollowed(5000));
}
