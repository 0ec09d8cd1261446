#pragma once
// A binary receive that breaks off: a scripted server that offers REST
// STREAM, SIZE and MDTM gives the file's size and modify time as the caller
// says, sends its first cut bytes and closes the data connection. What is
// left beside the target is the partial a later receive can take up again.
#include "tests/support/test_session.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/session_extensions.h"
#include "tests/support/ftp_servers.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace testsupport {

struct CutFile {
    std::string name;   // the remote name, as RETR names it
    std::string bytes;  // the whole file
    size_t cut = 0;     // bytes sent before the data connection closes
    std::string mdtm;   // what MDTM answers: "YYYYMMDDHHMMSS"
    std::string size = {}; // what SIZE answers; empty: the length of bytes
};

// The logon of user tester, FEAT and TYPE I: the script goes on from there.
inline Script LoggedOnInBinary()
{
    Script script;
    script.Greet("220 hi")
        .Expect("USER tester").Reply("331 pw")
        .Expect("PASS s3cret").Reply("230 in")
        .Expect("FEAT").Reply({"211-Features:", " SIZE", " MDTM", " REST STREAM", "211 End"})
        .Expect("TYPE I").Reply("200 ok");
    return script;
}

// What comes before such a receive: the logon, then the file's size and
// modify time.
inline Script FactsBeforeReceive(const CutFile &file)
{
    Script script = LoggedOnInBinary();
    script.Expect("SIZE " + file.name).Reply("213 " + (file.size.empty() ? std::to_string(file.bytes.size()) : file.size))
        .Expect("MDTM " + file.name).Reply("213 " + file.mdtm);
    return script;
}

// Logged on, receiving and logged off again; the session's extensions are
// forgotten afterwards. Check the partial and the count after it returns.
inline void CutReceive(const CutFile &file, const std::filesystem::path &target)
{
    ScriptedFtpServer cut(FactsBeforeReceive(file)
                              .Expect("PASV").ReplyPassive("227 Entering Passive Mode (127,0,0,1,{port})")
                              .Expect("RETR " + file.name).AcceptData().Reply("150 here it comes")
                              .SendData(file.bytes.substr(0, file.cut)).CloseData()
                              .Reply("426 connection lost"));
    ResetTransferType(testSession);
    const int s = ConnectToHost(testSession, "127.0.0.1", cut.Port(), "tcp");
    testSession.controlSocket = s;
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
    ASSERT_EQ(SendCommand(testSession, "USER tester"), ReplyIntermediate);
    ASSERT_EQ(SendCommand(testSession, "PASS s3cret"), ReplyCompletion);
    testSession.connected = 1;
    NoteServerExtensions(testSession);
    ASSERT_TRUE(testSession.extensions.restStream);
    EXPECT_NE(ReceiveFile(testSession, "RETR " + file.name, target.string(), 'I'), ReplyCompletion);
    EXPECT_TRUE(cut.ScriptFollowed(5000, ScriptedFtpServer::LaterCommands::Allowed));
    testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    testSession.connected = 0;
    ForgetServerExtensions(testSession);
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace testsupport
