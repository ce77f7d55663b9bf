#pragma once

#include <QString>
#include <QVariantList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/sql_dialect.h"
#include "link/write_journal.h"
#include "model/data_set.h"

class QSqlError;

// The history of sensor writes, one record per write: what the sensor held
// before the first byte went out, what was written, and how it ended. An
// SQLite database (Qt SQL, WAL journal), one transaction per change, so that
// a record once begun survives a crash or an unplugged cable; or the same
// tables on a PostgreSQL server that the stations of a plant share (see
// plant_journal.h for how records get there).
namespace rkt::history {

struct HistoryEntry {
  std::int64_t id = 0;
  std::string time;  // ISO 8601, UTC
  std::string port;
  int serial = 0;
  int type = 0;
  std::string version;
  DataSet::Block identBefore{};
  DataSet::Block paramsBefore{};
  DataSet::Block identAfter{};
  DataSet::Block paramsAfter{};
  std::string codeBefore;
  std::string codeAfter;
  std::string program;
  // "done", "failed", "cancelled", "verify-failed"; "interrupted" when the
  // write never reported its end (the program was killed or crashed).
  std::string result;
  int code = 0;
  // The sensor's name blocks 1 to 3 as the program knew them (all zero when
  // it did not, and in records of older programs).
  std::array<DataSet::Block, 3> names{};
  // After a failed check: what the sensor held, in the sense of paramsAfter.
  // None when the write did not fail its check or an older program kept
  // only what was meant.
  std::optional<DataSet::Block> paramsHeld;
  // The same as a data code (of the sensor's identification and what it
  // held); "" when paramsHeld is none.
  std::string codeKept;
  // "write" for a data set, "sensitivity" for the two sensitivity bytes.
  std::string kind = "write";
  // An interrupted write the user has been told about.
  bool reported = false;
  // When the write ended (ISO 8601, UTC); "" while it has not.
  std::string finished;
  // The record's own name in every database it reaches (a UUID), and the
  // computer that wrote it (its host name); "" in records of older programs.
  std::string uid;
  std::string station;
};

// A record waiting in a station's outbox for the plant's server: change
// counts its changes, so that one made while it was sent is sent again.
struct OutboxEntry {
  HistoryEntry entry;
  std::int64_t change = 0;
};

// The sensor's type designation from the record's name blocks; "" when the
// record has none.
std::string Designation(const HistoryEntry& entry);

// The database file and the journal files SQLite keeps beside it: the
// program's own files, which nothing else may overwrite. None for a server.
std::vector<std::string> HistoryDbFiles(const std::string& path);

// This computer's name in the records it writes.
std::string StationName();

// The result words of the records.
std::string ResultName(link::WriteResult result);

class HistoryDb;

// A journal of the program's writes with what the windows and the command
// line need beside the link's calls.
class Journal : public link::WriteJournal {
 public:
  // False (with Problem() set) when no record could be stored now.
  virtual bool CheckWritable() = 0;
  // The history on this computer: the window lists it and finds the writes
  // a crash interrupted in it.
  virtual HistoryDb& LocalHistory() = 0;
};

class HistoryDb final : public Journal {
 public:
  static constexpr int kSchemaVersion = 5;
  // How long a lock of another program is waited for: by each statement,
  // and in all by a change to a record already stored (its result).
  static constexpr int kBusyTimeoutMs = 1000;
  static constexpr int kUpdateWaitMs = 10000;

  // path: an SQLite file, or a server's address
  // (postgresql://user[:password]@host[:port]/database).
  explicit HistoryDb(QString path);
  ~HistoryDb() override;
  HistoryDb(const HistoryDb&) = delete;
  HistoryDb& operator=(const HistoryDb&) = delete;

  // history.sqlite in the user's data folder, shared by the window and the
  // command line.
  static QString DefaultPath();

  // Opens (creating or upgrading it when needed); false with Error() set.
  // The other calls open it themselves.
  bool Open();
  const QString& Path() const { return m_path; }
  const std::string& Error() const { return m_error; }
  // Why the last call failed, in words the user can act on (read-only,
  // damaged, locked, full …): "PATH: REASON" in the user's language; "" when
  // nothing failed.
  std::string Problem() const override;
  // Opens the database and takes its write lock for a moment: false (with
  // Error() and Problem() set) when no record could be stored now.
  bool CheckWritable() override;
  HistoryDb& LocalHistory() override { return *this; }

  std::int64_t Begin(const link::WriteRecord& record) override;
  bool Complete(std::int64_t id, link::WriteResult result, int code) override;
  bool RecordHeld(std::int64_t id, const DataSet::Block& held) override;

  // The newest interrupted write (begun, never completed) the user has not
  // been told about; none when there is none or the database cannot be read.
  std::optional<HistoryEntry> UnreportedInterruption();
  // Marks every interrupted write up to id as told, so that a start tells
  // of one only once.
  bool MarkReported(std::int64_t id);

  // Newest first; only the serial number given. nullopt when the database
  // cannot be read (Error() says why).
  std::optional<std::vector<HistoryEntry>> List(std::optional<int> serial = std::nullopt);
  std::optional<HistoryEntry> Get(std::int64_t id);

  // The outbox of a station whose records go to the plant's server: with
  // it on, every record begun here and every change to it waits there
  // until MarkSent.
  void SetOutbox(bool on) { m_outbox = on; }
  // The oldest records waiting, at most `limit`; nullopt when the database
  // cannot be read.
  std::optional<std::vector<OutboxEntry>> Outbox(int limit);
  // The records have been stored on the server as they were at their
  // `change`.
  bool MarkSent(const std::vector<OutboxEntry>& sent);
  // Stores other databases' records by their uid, in one transaction: each
  // inserted once, and its later result, held values and end added.
  bool Store(const std::vector<HistoryEntry>& entries);

 private:
  bool Fail(const QString& what);
  bool Fail(const QSqlError& error);
  bool FailNewer(int version);
  bool ReadVersion(int& version);
  bool Upgrade();
  // What a step fills in for the records it finds: version 4 the data code
  // of what the sensor held, version 5 the records' uid. False with why set
  // when it cannot.
  bool FillStep(int version, QString& why);
  // BEGIN IMMEDIATE; COMMIT (or ROLLBACK when !commit, returning false).
  bool BeginWrite();
  bool EndWrite(bool commit);
  // One UPDATE in a transaction of its own, tried again while another
  // program holds the database (up to kUpdateWaitMs); oneRow: exactly one
  // row must change (the last value is then the record's id).
  // change: a change to the record that the outbox is to send.
  bool Update(const QString& sql, const QVariantList& values, bool oneRow, bool change = false);
  // The same statement for each row of values, in one transaction.
  bool Update(const QString& sql, const std::vector<QVariantList>& rows, bool oneRow, bool change = false);
  bool UpdateOnce(const QString& sql, const std::vector<QVariantList>& rows, bool oneRow, bool change);

  QString m_path;
  SqlDialect m_dialect;
  bool m_outbox = false;
  QString m_connection;
  bool m_open = false;
  std::string m_error;
  std::string m_reason;   // untranslated, as ReasonText takes it
  bool m_locked = false;  // the last failure was another program's lock
};

// A data set whose read and working copies hold the record's setting before
// (or after) the write: identification, parameters and the name blocks the
// record has; the sensitivity only for a sensitivity write, the one kind of
// record that knows it.
DataSet SettingOf(const HistoryEntry& entry, bool before);
// The same with the parameters the sensor held after a failed check; none
// when the record does not have them.
std::optional<DataSet> HeldSettingOf(const HistoryEntry& entry);

}  // namespace rkt::history
