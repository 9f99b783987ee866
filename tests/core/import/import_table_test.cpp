#include <gtest/gtest.h>

#include "core/import/import.h"
#include "tests/core/import/show_import.h"

namespace {

using test_import::Expected;

TEST(ImportTable, ReadsCsvAndTsv) {
  struct Case { import_::ImportFormat format; std::string text; Expected expected; };
  const Case cases[] = {
      {import_::ImportFormat::Csv, "Trigger , Expansion,Folder\nsig,Best regards,Mail\n", {{"sig [Mail]: Best regards"}, {}}},
      {import_::ImportFormat::Csv, "name,value\nsig,Best\n", {{}, {"header needs a `text` column (keys,text[,group])"}}},
      {import_::ImportFormat::Csv, "", {{}, {"header needs a `text` column (keys,text[,group])"}}},
      // The leftmost body column wins; other columns are ignored.
      {import_::ImportFormat::Csv, "note,text,content,keys\nx,left,right,ab\n", {{"ab: left"}, {}}},
      // Leading colons go, other leading characters stay and spoil the key.
      {import_::ImportFormat::Csv, "keys,text\n:sig,a\n::Sig2,b\n :sig,c\n", {{"sig: a", "sig2: b", "c: c"}, {}}},
      // Missing or blank bodies are dropped with the record's line (the header is line 1).
      {import_::ImportFormat::Csv, "keys,text\nab,x\ncd\nef,  \n", {{"ab: x"}, {"line 3: empty text", "line 4: empty text"}}},
      // Quoting: delimiters, doubled quotes and line breaks inside quotes; CRLF ends records;
      // an empty group is no group; fields are not trimmed.
      {import_::ImportFormat::Csv,
       "keys,text,group\r\nq1,\"a, \"\"b\"\"\nc\",\r\nq2, spaced ,G\r\n",
       {{"q1: a, \"b\"\nc", "q2 [G]:  spaced "}, {}}},
      // Blank lines are no records and take no number.
      {import_::ImportFormat::Csv, "\n\nkeys,text\n\nab,x\n\ncd,\n", {{"ab: x"}, {"line 3: empty text"}}},
      // Records longer or shorter than the header.
      {import_::ImportFormat::Csv, "text,keys,group\nonly\nlong,lg,g,extra,more\n", {{"o: only", "lg [g]: long"}, {}}},
      // A quote inside an unquoted field, and text after a closing quote, are kept.
      {import_::ImportFormat::Csv, "keys,text\nin,5\" screen\nout,\"a\"b\n", {{"in: 5\" screen", "out: ab"}, {}}},
      {import_::ImportFormat::Csv, "keys,text\nab,x\ncd,\"open\nef,y\n", {{"ab: x"}, {"line 3: unterminated quoted field"}}},
      {import_::ImportFormat::Csv, "\"keys,text\nab,x\n", {{}, {"header: unterminated quoted field"}}},
      {import_::ImportFormat::Csv, "\xEF\xBB\xBFkeys,text\nab,x\n", {{"ab: x"}, {}}},
      {import_::ImportFormat::Tsv, "Shortcut\tSnippet\tLabel\n;sig\tBest, regards\t\n", {{"br: Best, regards"}, {}}},
      {import_::ImportFormat::Tsv, "abbreviation\treplace\tgroup\nab\t\"tab\there\"\tg\n", {{"ab [g]: tab\there"}, {}}},
      // Header names are trimmed and fully lower-cased.
      {import_::ImportFormat::Csv, "\xC2\xA0KEYS\xC2\xA0,TEXT\nab,x\n", {{"ab: x"}, {}}},
  };
  for (const auto& c : cases) EXPECT_IMPORT(import_::import_chords(c.format, c.text, std::nullopt), c.expected, c.text);
}

}  // namespace
