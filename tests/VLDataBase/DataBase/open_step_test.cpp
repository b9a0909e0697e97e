// The open step: a new file, an older file, a damaged file, and what another program that
// reads the file (the sqlite3 command-line tool) sees.
#include "db_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// Checks what constructing a CDBVisitor on a path does to the file there: the tables and reference
// rows it creates, what it adds to a file that already has some tables, and which files it
// refuses. OpenStepTest works on the visitor that DbTest holds in m_db. OwnFileTest gives a test
// its own path, so the test can prepare a file first and construct the visitor afterwards. Results
// are read around the visitor, through a raw connection or the sqlite3 program, and compared with
// kExpected, whose order also stands for the creation order.
extern char** environ;

using namespace dbtest;
using vl::database::CDBVisitor;

namespace {

// One row of kExpected. Both the schema test and the command-line test compare sql character by
// character, so doubled spaces and mixed letter case in it count.
struct ExpectedTable {
    const char* name;
    const char* sql; // as the file keeps it: the creation text without its closing semicolon
};

// The creation texts of the file's seventeen tables, in creation order.
const ExpectedTable kExpected[] = {
    {"TVERSION", "CREATE TABLE TVERSION(F_TABLENAME varchar(64),F_TABLEVERSION varchar(64))"},
    {"TXRT_RECORD",
        "CREATE TABLE TXRT_RECORD(F_INDEX INTEGER PRIMARY KEY AUTOINCREMENT,F_OAINTERNALID varchar(64),F_TYPE int,"
        "F_ORGSERVERID Long,F_LMSERVERID  Long,F_LMTYPE int,F_LMNAME varchar(64),F_PHONETYPE int,F_TALKTOPHONENUMBER "
        "varchar(64),F_SERALISE varchar(64),F_SEATPHONENUMBER varchar(64),F_SEATOUTPHONENUMBER varchar(64),F_IORID "
        "long,F_RECORD int,F_DESCRIPTION TEXT,F_STATE int,F_BEGINDATETIME DATETIME,F_ENDDATETIME DATETIME,F_ALLSECOND "
        " Long,F_LDATETIME DATETIME)"},
    {"TCOUNTRY", "CREATE TABLE TCOUNTRY(F_CODE int,F_DESCRIPTION TEXT)"},
    {"TLADETAIL",
        "CREATE TABLE TLADETAIL(F_OAINTERNALID varchar(64),F_LOGINACCONT varchar(64),F_QZID varchar(64),"
        "F_REGISTEREMAIL varchar(64),F_REGISTEPHONE varchar(64),F_PASSWORD varchar(64),F_REMEMBERPASSWORD int,"
        "F_AUTOLOGIN int,F_LASTORGSERVERID long,F_LASTLOGINDATETIME DATETIME)"},
    {"TMSMESSAGE",
        "CREATE TABLE TMSMESSAGE(F_OAINTERNALID varchar(64), F_SESSIONID varchar(64),F_MESSAGEID varchar(64), "
        "F_TALKINGID varchar(64), F_NAME varchar(64),F_PHONENUMBER varchar(64), F_RESULT varchar(64))"},
    {"TSMESSAGE",
        "CREATE TABLE TSMESSAGE(F_OAINTERNALID varchar(64),F_MESSAGETYPE int,F_IOFLAG int,F_MESSAGEID  varchar(64),"
        "F_ORGSERVERID Long,F_LMSERVERID Long,F_BILLID Long,F_PHONENUMBER varchar(64),F_CONTENT TEXT,F_LDATETIME "
        "DATETIME,F_SDATETIME DATETIME,F_FIXEDDATETIME varchar(64), F_STATUSFLAG int,F_READ int)"},
    {"TLACONFIGURE",
        "CREATE TABLE TLACONFIGURE(F_OAINTERNALID varchar(64),F_SMSENDMODE int,F_SMMESSAGEMODE int,"
        "F_PERSONALAREACODE varchar(32),F_CHCALLMODE int)"},
    {"TLAST_UPDATETIME",
        "CREATE TABLE TLAST_UPDATETIME(F_OAINTERNALID varchar(64),F_ORGSERVERID Long, F_ORG_LASTUPDATETIMER "
        "varchar(64), F_GROUP_LASTUPDATETIMER varchar(64), F_LM_LASTUPDATETIMER varchar(64))"},
    {"TPROVINCE", "CREATE TABLE TPROVINCE(F_CODE int,F_PROVINCE_NAME TEXT)"},
    {"TCITY", "CREATE TABLE TCITY(F_CODE int,F_PCODE int, F_CITY_NAME TEXT, F_AREACODE TEXT)"},
    {"TMEMO",
        "CREATE TABLE TMEMO(F_INDEX INTEGER PRIMARY KEY AUTOINCREMENT,F_OAINTERNALID varchar(64), F_TYPE smallint,"
        "F_PAYORGID Long, F_ORGID Long,F_LMID Long, F_LMTYPE smallint,F_LMNAME varchar(64), F_PHONENUMBER "
        "varchar(64),F_MEMOTEXT TEXT, F_ADDDATETIME DATETIME,F_SESSIONID double, F_NEEDREMIND smallint,"
        "F_REMINDDTIME DATETIME, F_DETAILID Long)"},
    {"TINSTANTMESSAGE",
        "CREATE TABLE TINSTANTMESSAGE(F_INDEX INTEGER PRIMARY KEY AUTOINCREMENT,F_OAINTERNALID varchar(64),F_TYPE "
        "smallint,F_INSTMSGID Long,F_ORGID Long,F_USERID  Long,F_USERDETAILID  Long,F_ORGNAME TEXT,F_TITLETEXT "
        "TEXT, F_CONTENT TEXT,F_WEBURL TEXT,F_CREATEDTIME DATETIME,F_RECVDTIME DATETIME,F_STATE smallint)"},
    {"TSOUND",
        "CREATE TABLE TSOUND(F_INDEX INTEGER PRIMARY KEY AUTOINCREMENT, F_TYPE SHORT, F_IENABLE BYTE, F_SYSENABLE "
        "BYTE, F_PATH TEXT)"},
    {"TORG",
        "CREATE TABLE TORG(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_NAME TEXT,F_SHORTNAME TEXT,F_STATUS int,"
        "F_AUTHORITY LONG, F_WEBSITE TEXT, F_ADDRESS TEXT)"},
    {"TQDSMTEMPLATE", "CREATE TABLE TQDSMTEMPLATE(ID INTEGER PRIMARY KEY AUTOINCREMENT,USERID long, SM_TEMPLATE TEXT)"},
    {"TQDFOLLOWTEMPLATE",
        "CREATE TABLE TQDFOLLOWTEMPLATE(ID INTEGER PRIMARY KEY AUTOINCREMENT,USERID long, FOLLOW_TEMPLATE TEXT)"},
    {"TQDCURTASKRECORD",
        "CREATE TABLE TQDCURTASKRECORD(ID INTEGER PRIMARY KEY AUTOINCREMENT,USERID long, ORGID long, TASKID int)"},
};

// Runs a program with an argument vector and returns what it wrote on standard output.
std::string RunProgram(std::vector<std::string> args, int& status)
{
    int fds[2];
    // The array holds the read end at index 0 and the write end at index 1.
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; the program's error messages still appear with the
    // test's own.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The pointers refer to the strings in args, which is taken by value so that they are writable
    // and live until the call returns. No shell is involved, so a path with spaces or a whole SQL
    // statement stays one argument without quoting.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The argument vector must end with a null pointer; that is how the started program finds its
    // end.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The p variant looks the program up in PATH. It returns an error number instead of setting
    // errno, so zero means that a child exists.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end before it reads. While it held one, read would never
    // report the end of the output and the loop below would hang.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // The output is drained before waiting for the child, because a child that fills the pipe
    // blocks until somebody reads. A failed spawn skips the loop and leaves the text empty.
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    // Stays -1 when nothing was started, which WIFEXITED does not take for a normal exit.
    status = -1;
    if (rc == 0)
        waitpid(pid, &status, 0);
    return out;
}

} // namespace

using OpenStepTest = DbTest;

// The three tables of places are filled during the open step as well as created, and so is the
// version list.
TEST_F(OpenStepTest, NewFileHoldsTheTablesTheReferenceRowsAndTheVersionList)
{
    // SQLite adds its own sqlite_sequence table as soon as one table uses AUTOINCREMENT, so names
    // starting with sqlite_ are left out. The rowid order of sqlite_master gives the creation
    // order.
    std::vector<std::string> names = Raw().Column("select name from sqlite_master where type='table' and "
                                                  "name not like 'sqlite_%' order by rowid");
    // This must stop the test on a mismatch, since the loop uses the same index for kExpected and
    // an eighteenth name would read past its end.
    ASSERT_EQ(names.size(), 17u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], kExpected[i].name);
        EXPECT_EQ(Raw().Text(std::string("select sql from sqlite_master where name='") + kExpected[i].name + "'"),
            kExpected[i].sql);
    }
    EXPECT_EQ(Raw().Int("select count(*) from TCOUNTRY"), 241);
    EXPECT_EQ(Raw().Int("select count(*) from TPROVINCE"), 34);
    EXPECT_EQ(Raw().Int("select count(*) from TCITY"), 391);
    // As many distinct codes as rows means that no city code occurs twice, unlike the country
    // codes.
    EXPECT_EQ(Raw().Int("select count(distinct F_CODE) from TCITY"), 391);
    // The version list does not run parallel to the tables: it has fourteen rows for seventeen
    // tables, and TMAIN and TTRADE below name no table of the file.
    EXPECT_EQ(Raw().Int("select count(*) from TVERSION"), 14);
    EXPECT_EQ(Raw().Text("select F_TABLEVERSION from TVERSION where F_TABLENAME='TMAIN'"), "1.0.1.0");
    EXPECT_EQ(Raw().Text("select F_TABLEVERSION from TVERSION where F_TABLENAME='TTRADE'"), "1.0.0.2");
    EXPECT_EQ(Raw().Text("select F_TABLENAME from TVERSION order by rowid limit 1"), "TXRT_RECORD");
}

// These rows look like typing errors but are expected exactly as they are. Lookups depend on them:
// PlacesTest finds a place under 953 because the stored text has no leading zero.
TEST_F(OpenStepTest, ReferenceRowsKeepTheirQuirks)
{
    // Codes entered twice keep both rows, in insertion order.
    EXPECT_EQ(Raw().Column("select F_DESCRIPTION from TCOUNTRY where F_CODE=246 order by rowid"),
        (std::vector<std::string> {Utf8(L"巴巴多斯"), Utf8(L"迪戈加西亚")}));
    // Five codes with two rows each make ten.
    EXPECT_EQ(Raw().Int("select count(*) from TCOUNTRY where F_CODE in (242,246,264,268,670)"), 10);
    // Two area codes without their leading zero, two names with a trailing ideographic space.
    EXPECT_EQ(Raw().Text("select F_AREACODE from TCITY where F_CODE=351"), "953");
    EXPECT_EQ(Raw().Text("select F_AREACODE from TCITY where F_CODE=353"), "954");
    // The trailing space is written as an escape because it could not be seen in the literal.
    EXPECT_EQ(Raw().Text("select F_CITY_NAME from TCITY where F_CODE=370"), Utf8(L"昌吉市\u3000"));
    EXPECT_EQ(Raw().Text("select F_CITY_NAME from TCITY where F_CODE=371"), Utf8(L"石河子市\u3000"));
    EXPECT_EQ(Raw().Text("select F_AREACODE from TCITY where F_CODE=28"), "0088649");
    // Since eighteen cities share this area code, a lookup by it has to choose one; PlacesTest
    // pins which.
    EXPECT_EQ(Raw().Int("select count(*) from TCITY where F_AREACODE='0898'"), 18);
    EXPECT_EQ(Raw().Text("select F_PROVINCE_NAME from TPROVINCE where F_CODE=28"), Utf8(L"广西省"));
}

// Rows inserted a second time would double the counts, for example 482 countries instead of 241.
TEST_F(OpenStepTest, SecondOpenWritesNothingAgain)
{
    // Without this reset the new visitor would be constructed while the old one still had the file
    // open, because the assignment destroys the old one last.
    m_db.reset();
    m_db = std::make_unique<CDBVisitor>(Path());
    EXPECT_EQ(Raw().Int("select count(*) from TCOUNTRY"), 241);
    EXPECT_EQ(Raw().Int("select count(*) from TCITY"), 391);
    EXPECT_EQ(Raw().Int("select count(*) from TVERSION"), 14);
}

// A file of its own: missing, or written by earlier versions, or damaged.
class OwnFileTest : public ::testing::Test {
protected:
    // The folder has to be declared before path, whose initializer calls it.
    TempFolder folder;
    std::string path = folder.Path() + "/vuserdat";
};

TEST_F(OwnFileTest, NewFileIsCreatedForItsOwnerOnly)
{
    // Under this mask a file created with the usual 0666 would end up as 0644, so a result of 0600
    // can only come from the open step itself.
    umask(022);
    CDBVisitor db(path);
    ASSERT_TRUE(db.Store().IsOpen());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask strips the file type bits, which st_mode carries along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Starts from a settings table without the area code and opens it twice, so both the change and
// its absence on the second open are seen.
TEST_F(OwnFileTest, SettingsTableGainsTheAreaCodeColumnOnce)
{
    {
        // The inner scope closes the raw connection before the visitor opens the same file.
        RawDb raw(path);
        ASSERT_TRUE(raw.Exec("CREATE TABLE TLACONFIGURE(F_OAINTERNALID varchar(64),F_SMSENDMODE int,"
                             "F_SMMESSAGEMODE int,F_CHCALLMODE int)"));
        ASSERT_TRUE(raw.Exec("insert into TLACONFIGURE values('u1',1,2,0)"));
    }
    { CDBVisitor db(path); }
    RawDb raw(path);
    std::string sql = raw.Text("select sql from sqlite_master where name='TLACONFIGURE'");
    EXPECT_NE(sql.find("F_PERSONALAREACODE"), std::string::npos);
    // The added column has its type in capitals, whereas a new file spells it varchar(32). The two
    // kinds of file therefore differ in their schema text.
    EXPECT_EQ(raw.Text("select type from pragma_table_info('TLACONFIGURE') where name='F_PERSONALAREACODE'"),
        "VARCHAR(32)");
    EXPECT_EQ(raw.Text("select F_PERSONALAREACODE from TLACONFIGURE"), "<null>");
    { CDBVisitor again(path); }
    // An unchanged definition shows that the second open found the column and altered nothing.
    EXPECT_EQ(raw.Text("select sql from sqlite_master where name='TLACONFIGURE'"), sql);

    // A row stored before the column existed reads with an empty area code.
    CDBVisitor db(path);
    tagAccountConfig config {};
    ASSERT_TRUE(db.GetAccountConfig(Bstr(L"u1"), &config));
    // Here the added column stands last, after F_CHCALLMODE, while a new file has it fourth. A
    // read by the new file's position would deliver the call mode 0 instead of an empty text.
    EXPECT_EQ(W(config.pAreaCode), L"");
    EXPECT_EQ(config.nSMMsgMode, 2);
    Free(config);
}

// A version list that already exists is not filled with the fourteen rows of a new file. It gains
// one row, and the old 0.9 entry keeps its value.
TEST_F(OwnFileTest, VersionListGainsOnlyTheMainRow)
{
    {
        RawDb raw(path);
        ASSERT_TRUE(raw.Exec("CREATE TABLE TVERSION(F_TABLENAME varchar(64),F_TABLEVERSION varchar(64))"));
        ASSERT_TRUE(raw.Exec("insert into TVERSION values('TXRT_RECORD','0.9')"));
    }
    { CDBVisitor db(path); }
    RawDb raw(path);
    EXPECT_EQ(raw.Int("select count(*) from TVERSION"), 2);
    EXPECT_EQ(raw.Text("select F_TABLEVERSION from TVERSION where F_TABLENAME='TXRT_RECORD'"), "0.9");
    { CDBVisitor again(path); }
    EXPECT_EQ(raw.Int("select count(*) from TVERSION"), 2);
}

// SQLite compares table names without regard to letter case, so tsound already occupies the name
// TSOUND.
TEST_F(OwnFileTest, TableUnderAnotherLetterCaseIsLeftAsItIs)
{
    {
        RawDb raw(path);
        ASSERT_TRUE(raw.Exec("CREATE TABLE tsound(x int)"));
    }
    CDBVisitor db(path);
    RawDb raw(path);
    EXPECT_EQ(raw.Text("select sql from sqlite_master where name='tsound'"), "CREATE TABLE tsound(x int)");
    // The seventeen include tsound, so the other sixteen tables were still created around it.
    EXPECT_EQ(raw.Int("select count(*) from sqlite_master where type='table' and name not like 'sqlite_%'"), 17);
    EXPECT_EQ(raw.Int("select count(*) from TCITY"), 391);
}

TEST_F(OwnFileTest, FileThatIsNoDatabaseIsRefusedAndKept)
{
    const std::string garbage = "this is not an SQLite file, and it must survive the open step\n";
    {
        // Leaving the scope flushes and closes the stream, so the whole text is on disk before the
        // visitor opens it.
        std::ofstream out(path, std::ios::binary);
        out << garbage;
    }
    CDBVisitor db(path);
    // Both outputs start at -1, so a zero afterwards proves that the call wrote it even though no
    // database is open.
    LONG count = -1;
    db.GetAllCommRecordCount(&count);
    EXPECT_EQ(count, 0);
    LONG ok = -1;
    tagCommRecord record {};
    EXPECT_FALSE(db.AddCommRecord(Bstr(L"u1"), &record, &ok));
    EXPECT_EQ(ok, 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Compared after the refused insert as well, so neither the open step nor a later call touched
    // the bytes.
    EXPECT_EQ(content.str(), garbage);
}

TEST_F(OwnFileTest, MissingFolderIsCreatedOneLevelDeep)
{
    std::string nested = folder.Path() + "/data/vuserdat";
    CDBVisitor db(nested);
    RawDb raw(nested);
    EXPECT_EQ(raw.Int("select count(*) from TPROVINCE"), 34);
    // Here both a and b are missing. Only the last folder of a path is created, so the open fails,
    // and the constructor reports that through IsOpen instead of throwing.
    CDBVisitor deeper(folder.Path() + "/a/b/vuserdat");
    EXPECT_FALSE(deeper.Store().IsOpen());
}

TEST_F(OpenStepTest, CommandLineToolReadsTheFile)
{
    m_db.reset(); // the file as it rests
    int status = 0;
    std::string out = RunProgram({"sqlite3", Path(), ".tables"}, status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the sqlite3 tool did not run";
    // The tool lays the names out in columns, so each is searched for rather than the whole output
    // compared.
    for (const auto& t : kExpected)
        EXPECT_NE(out.find(t.name), std::string::npos) << t.name;
    out = RunProgram({"sqlite3", Path(), ".schema"}, status);
    // The tool prints the semicolon that the file does not keep, so it is added back before
    // searching.
    for (const auto& t : kExpected)
        EXPECT_NE(out.find(std::string(t.sql) + ";"), std::string::npos) << t.sql;
    // PlacesTest expects the same 21 cities for province 20 through the visitor.
    out = RunProgram({"sqlite3", Path(), "select count(*) from TCITY where F_PCODE=20;"}, status);
    EXPECT_EQ(out, "21\n");
}
