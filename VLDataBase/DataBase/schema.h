// The tables of vuserdat with their creation texts, in the order the open step creates them.
// The texts are kept exactly as the files in the field were created: the stored schema is
// what older files hold and what tools that read the file see.
#pragma once

namespace vl::database::schema {

inline constexpr char kTVersion[] =
    "CREATE TABLE TVERSION(F_TABLENAME varchar(64),F_TABLEVERSION varchar(64));";
inline constexpr char kTXrtRecord[] =
    "CREATE TABLE TXRT_RECORD(F_INDEX INTEGER PRIMARY KEY AUTOINCREMENT,F_OAINTERNALID varchar(64),F_TYPE int,"
    "F_ORGSERVERID Long,F_LMSERVERID  Long,F_LMTYPE int,F_LMNAME varchar(64),F_PHONETYPE int,"
    "F_TALKTOPHONENUMBER varchar(64),F_SERALISE varchar(64),F_SEATPHONENUMBER varchar(64),"
    "F_SEATOUTPHONENUMBER varchar(64),F_IORID long,F_RECORD int,F_DESCRIPTION TEXT,F_STATE int,"
    "F_BEGINDATETIME DATETIME,F_ENDDATETIME DATETIME,F_ALLSECOND  Long,F_LDATETIME DATETIME)";
inline constexpr char kTCountry[] = "CREATE TABLE TCOUNTRY(F_CODE int,F_DESCRIPTION TEXT);";
inline constexpr char kTLaDetail[] =
    "CREATE TABLE TLADETAIL(F_OAINTERNALID varchar(64),F_LOGINACCONT varchar(64),F_QZID varchar(64),"
    "F_REGISTEREMAIL varchar(64),F_REGISTEPHONE varchar(64),F_PASSWORD varchar(64),F_REMEMBERPASSWORD int,"
    "F_AUTOLOGIN int,F_LASTORGSERVERID long,F_LASTLOGINDATETIME DATETIME);";
inline constexpr char kTMsMessage[] =
    "CREATE TABLE TMSMESSAGE(F_OAINTERNALID varchar(64), F_SESSIONID varchar(64),F_MESSAGEID varchar(64), "
    "F_TALKINGID varchar(64), F_NAME varchar(64),F_PHONENUMBER varchar(64), F_RESULT varchar(64))";
inline constexpr char kTSMessage[] =
    "CREATE TABLE TSMESSAGE(F_OAINTERNALID varchar(64),F_MESSAGETYPE int,F_IOFLAG int,F_MESSAGEID  varchar(64),"
    "F_ORGSERVERID Long,F_LMSERVERID Long,F_BILLID Long,F_PHONENUMBER varchar(64),F_CONTENT TEXT,"
    "F_LDATETIME DATETIME,F_SDATETIME DATETIME,F_FIXEDDATETIME varchar(64), F_STATUSFLAG int,F_READ int)";
inline constexpr char kTLaConfigure[] =
    "CREATE TABLE TLACONFIGURE(F_OAINTERNALID varchar(64),F_SMSENDMODE int,F_SMMESSAGEMODE int,"
    "F_PERSONALAREACODE varchar(32),F_CHCALLMODE int)";
inline constexpr char kTLastUpdateTime[] =
    "CREATE TABLE TLAST_UPDATETIME(F_OAINTERNALID varchar(64),F_ORGSERVERID Long, F_ORG_LASTUPDATETIMER varchar(64), "
    "F_GROUP_LASTUPDATETIMER varchar(64), F_LM_LASTUPDATETIMER varchar(64));";
inline constexpr char kTProvince[] = "CREATE TABLE TPROVINCE(F_CODE int,F_PROVINCE_NAME TEXT);";
inline constexpr char kTCity[] = "CREATE TABLE TCITY(F_CODE int,F_PCODE int, F_CITY_NAME TEXT, F_AREACODE TEXT);";
inline constexpr char kTMemo[] =
    "CREATE TABLE TMEMO(F_INDEX INTEGER PRIMARY KEY AUTOINCREMENT,F_OAINTERNALID varchar(64), F_TYPE smallint,"
    "F_PAYORGID Long, F_ORGID Long,F_LMID Long, F_LMTYPE smallint,F_LMNAME varchar(64), F_PHONENUMBER varchar(64),"
    "F_MEMOTEXT TEXT, F_ADDDATETIME DATETIME,F_SESSIONID double, F_NEEDREMIND smallint,F_REMINDDTIME DATETIME, "
    "F_DETAILID Long)";
inline constexpr char kTInstantMessage[] =
    "CREATE TABLE TINSTANTMESSAGE(F_INDEX INTEGER PRIMARY KEY AUTOINCREMENT,F_OAINTERNALID varchar(64),"
    "F_TYPE smallint,F_INSTMSGID Long,F_ORGID Long,F_USERID  Long,F_USERDETAILID  Long,F_ORGNAME TEXT,"
    "F_TITLETEXT TEXT, F_CONTENT TEXT,F_WEBURL TEXT,F_CREATEDTIME DATETIME,F_RECVDTIME DATETIME,F_STATE smallint)";
inline constexpr char kTSound[] =
    "CREATE TABLE TSOUND(F_INDEX INTEGER PRIMARY KEY AUTOINCREMENT, F_TYPE SHORT, F_IENABLE BYTE, "
    "F_SYSENABLE BYTE, F_PATH TEXT)";
inline constexpr char kTOrg[] =
    "CREATE TABLE TORG(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_NAME TEXT,F_SHORTNAME TEXT,F_STATUS int,"
    "F_AUTHORITY LONG, F_WEBSITE TEXT, F_ADDRESS TEXT);";
inline constexpr char kTQdSmTemplate[] =
    "CREATE TABLE TQDSMTEMPLATE(ID INTEGER PRIMARY KEY AUTOINCREMENT,USERID long, SM_TEMPLATE TEXT);";
inline constexpr char kTQdFollowTemplate[] =
    "CREATE TABLE TQDFOLLOWTEMPLATE(ID INTEGER PRIMARY KEY AUTOINCREMENT,USERID long, FOLLOW_TEMPLATE TEXT);";
inline constexpr char kTQdCurTaskRecord[] =
    "CREATE TABLE TQDCURTASKRECORD(ID INTEGER PRIMARY KEY AUTOINCREMENT,USERID long, ORGID long, TASKID int);";

struct Table {
    const char* name;
    const char* create;
};

inline constexpr Table kTables[] = {
    {"TVERSION", kTVersion},
    {"TXRT_RECORD", kTXrtRecord},
    {"TCOUNTRY", kTCountry},
    {"TLADETAIL", kTLaDetail},
    {"TMSMESSAGE", kTMsMessage},
    {"TSMESSAGE", kTSMessage},
    {"TLACONFIGURE", kTLaConfigure},
    {"TLAST_UPDATETIME", kTLastUpdateTime},
    {"TPROVINCE", kTProvince},
    {"TCITY", kTCity},
    {"TMEMO", kTMemo},
    {"TINSTANTMESSAGE", kTInstantMessage},
    {"TSOUND", kTSound},
    {"TORG", kTOrg},
    {"TQDSMTEMPLATE", kTQdSmTemplate},
    {"TQDFOLLOWTEMPLATE", kTQdFollowTemplate},
    {"TQDCURTASKRECORD", kTQdCurTaskRecord},
};

// An index beside the tables' layout: storing a call looks up the multi-party row of its
// ticket, and the ticket check and the member lists look rows up by ticket too; without it
// each of those reads the whole table, which grows with every call.
inline constexpr char kTicketIndex[] = "CREATE INDEX IF NOT EXISTS IX_TXRT_RECORD_IORID ON TXRT_RECORD(F_IORID);";

// Short messages are marked read, given their status and deleted one message id at a time:
// opening a conversation with many unread messages marks each of them, and without an index
// every mark reads the whole table.
inline constexpr char kSMessageIdIndex[] = "CREATE INDEX IF NOT EXISTS IX_TSMESSAGE_MESSAGEID ON TSMESSAGE(F_MESSAGEID);";

// The one column an older file may lack.
inline constexpr char kUpgradeTable[] = "TLACONFIGURE";
inline constexpr char kUpgradeColumn[] = "F_PERSONALAREACODE";
inline constexpr char kUpgradeStatement[] = "ALTER TABLE 'TLACONFIGURE' ADD 'F_PERSONALAREACODE' VARCHAR(32);";

// Received short messages keep the server's key of their push, so that a push the server
// sends again (its acknowledgement was lost) is recognised and stored once. The table gains
// the column when the key is first used; the index keeps the look-up off a scan.
inline constexpr char kSMessageKeyTable[] = "TSMESSAGE";
inline constexpr char kSMessageKeyColumn[] = "F_MKEYID";
inline constexpr char kSMessageKeyUpgrade[] = "ALTER TABLE 'TSMESSAGE' ADD 'F_MKEYID' INTEGER;";
inline constexpr char kSMessageKeyIndex[] =
    "CREATE INDEX IF NOT EXISTS IX_TSMESSAGE_MKEYID ON TSMESSAGE(F_OAINTERNALID, F_MKEYID);";

struct TableVersion {
    const char* table;
    const char* version;
};

// Written once into an empty TVERSION. Several names are tables of the contact store.
inline constexpr TableVersion kTableVersions[] = {
    {"TXRT_RECORD", "1.0.0.1"}, {"TLMGROUP", "1.0.0.1"}, {"TLM", "1.0.0.1"},
    {"TLMPHONE", "1.0.0.1"}, {"TLMIM", "1.0.0.1"}, {"TLMEMAIL", "1.0.0.1"},
    {"TTRADE", "1.0.0.2"}, {"TCOUNTRY", "1.0.0.1"}, {"TLADETAIL", "1.0.0.1"},
    {"TSTRANGER", "1.0.0.1"}, {"TSMESSAGE", "1.0.0.1"}, {"TLACONFIGURE", "1.0.0.1"},
    {"TORG", "1.0.0.1"},
};
inline constexpr TableVersion kMainVersion = {"TMAIN", "1.0.1.0"};

} // namespace vl::database::schema
