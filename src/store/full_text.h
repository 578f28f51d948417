#pragma once
// The trigram full-text index over clips and the triggers that keep it in
// step with the table. Its trigrams are those of the folded texts
// (search_folding.h), so a search ignores case, accents and width. Its rowid is the clip's recency key (clip_rows.h), so
// a match walks the index newest first and a page costs what it shows.
//
// Each text is indexed with two U+0001 marks after it: every character then
// starts a trigram, so a word of one or two characters is found as the start
// of the trigrams in the index's vocabulary (search.cpp). Deleting from the
// index needs the same text again, so every statement below appends them.

#include <string_view>

namespace kv::store::fulltext {

inline constexpr std::string_view kSource =
    "CREATE VIEW IF NOT EXISTS clips_fts_source AS "
    "SELECT created_at * 4194304 + id % 4194304 AS key, content || char(1, 1) AS content FROM clips";
inline constexpr std::string_view kTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS clips_fts USING fts5(content, content='clips_fts_source', "
    "content_rowid='key', tokenize='kv_folded_trigram')";
// Present in the table of the current index only; an index of unfolded
// trigrams is built again.
inline constexpr std::string_view kFoldedMark = "kv_folded_trigram";

// Rows waiting for the index (search_backlog.h) are left out by every
// trigger: the index does not hold them yet, and indexing them later reads
// their current text.
inline constexpr std::string_view kBacklogTable =
    "CREATE TABLE IF NOT EXISTS search_backlog (indexed_to INTEGER NOT NULL, hi INTEGER NOT NULL)";
inline constexpr std::string_view kInsertTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS clips_ai AFTER INSERT ON clips
WHEN NOT EXISTS (SELECT 1 FROM search_backlog WHERE new.id > indexed_to AND new.id <= hi) BEGIN
  INSERT INTO clips_fts(rowid, content) VALUES (new.created_at * 4194304 + new.id % 4194304, new.content || char(1, 1));
END)sql";
inline constexpr std::string_view kDeleteTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS clips_ad AFTER DELETE ON clips
WHEN NOT EXISTS (SELECT 1 FROM search_backlog WHERE old.id > indexed_to AND old.id <= hi) BEGIN
  INSERT INTO clips_fts(clips_fts, rowid, content)
    VALUES ('delete', old.created_at * 4194304 + old.id % 4194304, old.content || char(1, 1));
END)sql";
inline constexpr std::string_view kUpdateTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS clips_au AFTER UPDATE OF content, created_at ON clips
WHEN (old.content != new.content OR old.created_at != new.created_at)
  AND NOT EXISTS (SELECT 1 FROM search_backlog WHERE old.id > indexed_to AND old.id <= hi) BEGIN
  INSERT INTO clips_fts(clips_fts, rowid, content)
    VALUES ('delete', old.created_at * 4194304 + old.id % 4194304, old.content || char(1, 1));
  INSERT INTO clips_fts(rowid, content) VALUES (new.created_at * 4194304 + new.id % 4194304, new.content || char(1, 1));
END)sql";
inline constexpr std::string_view kTriggers[] = {kInsertTrigger, kDeleteTrigger, kUpdateTrigger};
// Present in the current triggers only; older ones are replaced at open.
inline constexpr std::string_view kTriggerMark = "search_backlog";
// Present in the source view of the current index only.
inline constexpr std::string_view kMarkedText = "content || char(1, 1)";
// The index's terms on this connection only; it stores nothing.
inline constexpr std::string_view kVocabulary =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.clips_fts_terms USING fts5vocab(main, clips_fts, row)";

// The index buffers this many bytes of postings before it writes a
// segment. A bulk statement takes eight times the default of 1 MiB: a 100k
// clip import then leaves a few dozen segments instead of some hundred, and
// merging them afterwards costs the idle task a fifth of the time, while
// the statement itself is no slower.
inline constexpr std::string_view kBulkBuffer = "INSERT INTO clips_fts(clips_fts, rank) VALUES ('hashsize', 8388608)";
inline constexpr std::string_view kDefaultBuffer = "INSERT INTO clips_fts(clips_fts, rank) VALUES ('hashsize', 1048576)";
// The rows with ids in (?, ?], in the index's order; and their removal.
inline constexpr std::string_view kIndexRowsBetween =
    "INSERT INTO clips_fts(rowid, content) SELECT created_at * 4194304 + id % 4194304, content || char(1, 1) FROM clips "
    "WHERE id > ? AND id <= ? ORDER BY 1";
inline constexpr std::string_view kUnindexRowsBetween =
    "INSERT INTO clips_fts(clips_fts, rowid, content) "
    "SELECT 'delete', created_at * 4194304 + id % 4194304, content || char(1, 1) FROM clips WHERE id > ? AND id <= ?";
inline constexpr std::string_view kClearIndex = "INSERT INTO clips_fts(clips_fts) VALUES ('delete-all')";

// Commits leave their segments to the idle task (maintenance.h), which
// merges a few pages per step and runs at least every half minute. A
// commit merges only when a level holds a thousand segments: at the default
// of 16 every few dozenth capture merged a whole level inside its commit.
inline constexpr std::string_view kBackgroundMerging[] = {
    "INSERT INTO clips_fts(clips_fts, rank) VALUES ('automerge', 0)",
    "INSERT INTO clips_fts(clips_fts, rank) VALUES ('crisismerge', 1000)",
};
// Without the idle task every commit merges a little, as FTS5 does by default.
inline constexpr std::string_view kMergingInCommits[] = {
    "INSERT INTO clips_fts(clips_fts, rank) VALUES ('automerge', 4)",
    "INSERT INTO clips_fts(clips_fts, rank) VALUES ('crisismerge', 16)",
};
inline constexpr std::string_view kMergeStep = "INSERT INTO clips_fts(clips_fts, rank) VALUES ('merge', 64)";

// Building the whole index: merging level by level while it grew rewrote
// every posting several times over; one merge of all segments at the end
// writes it once (a fifth less work at 100k clips), and leaves one segment.
inline constexpr std::string_view kMergeAll = "INSERT INTO clips_fts(clips_fts) VALUES ('optimize')";

}  // namespace kv::store::fulltext
