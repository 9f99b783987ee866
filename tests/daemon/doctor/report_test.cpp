// The Doctor's printed forms: the text table pads titles by characters, and the JSON array keeps
// the row's key order with every fix form.
#include <gtest/gtest.h>

#include "core/json/read.h"
#include "daemon/doctor/report.h"

namespace {

using namespace doctor;

// The rows cover the forms a fix can take: a plain action, none at all, a path and a guide text.
// The path contains quotes so that the JSON test also exercises escaping.
const std::vector<Check> ROWS = {
    {"accessibility", "Accessibility", Status::Missing, "not granted",
     "types the expansion and hides the chord keys from the app", fix::Accessibility{}},
    {"app", "Excalidraw (in Chrome)", Status::Ok, "installed \u00b7 n", "apps quillmar was verified in", std::nullopt},
    {"vault", "Secrets vault", Status::Ok, "present", "w", fix::Reveal{"/cfg \"dir\""}},
    {"secure_input", "Secure Input", Status::Limited, "on (app unknown)", "why", fix::Guide{"click out"}},
};

TEST(DoctorReport, TextPadsTitlesByCharactersAndExplainsRowsThatAreNotOk) {
  std::vector<Check> rows = ROWS;
  // This title is three characters but five bytes long in UTF-8, so padding by bytes would put its
  // detail two columns too far left.
  rows.push_back({"x", "\u00e9t\u00e9", Status::Ok, "d", "", std::nullopt});
  // Details start 24 characters after the title does: "Excalidraw (in Chrome)" takes 22 and leaves
  // two spaces. The vault row has a fix but is Ok, so it gets no "why" line. The hint "(doctor
  // --fix)" follows the plain action and not the guide text.
  EXPECT_EQ(report_text(rows),
            "\u2717 Accessibility           not granted\n"
            "    why: types the expansion and hides the chord keys from the app \u00b7 fix: Open Settings (doctor --fix)\n"
            "\u2713 Excalidraw (in Chrome)  installed \u00b7 n\n"
            "\u2713 Secrets vault           present\n"
            "! Secure Input            on (app unknown)\n"
            "    why: why \u00b7 fix: click out\n"
            "\u2713 \u00e9t\u00e9                     d\n");
  EXPECT_EQ(report_text({}), "");
}

TEST(DoctorReport, JsonKeepsTheRowOrderAndWritesEveryFixForm) {
  EXPECT_EQ(report_json({}), "[]");
  // A fix without content is written as a bare string, and an absent one as null, so the key is
  // present either way.
  EXPECT_EQ(report_json({ROWS[0], ROWS[1]}),
            "[\n"
            "  {\n"
            "    \"id\": \"accessibility\",\n"
            "    \"name\": \"Accessibility\",\n"
            "    \"status\": \"missing\",\n"
            "    \"detail\": \"not granted\",\n"
            "    \"why\": \"types the expansion and hides the chord keys from the app\",\n"
            "    \"fix\": \"accessibility\"\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"app\",\n"
            "    \"name\": \"Excalidraw (in Chrome)\",\n"
            "    \"status\": \"ok\",\n"
            "    \"detail\": \"installed \u00b7 n\",\n"
            "    \"why\": \"apps quillmar was verified in\",\n"
            "    \"fix\": null\n"
            "  }\n"
            "]");
  std::string both = report_json({ROWS[2], ROWS[3]});
  // A fix that carries a path or a text becomes an object with one key, and the quotes in the path
  // are escaped.
  EXPECT_NE(both.find("    \"fix\": {\n      \"reveal\": \"/cfg \\\"dir\\\"\"\n    }\n"), std::string::npos) << both;
  EXPECT_NE(both.find("    \"fix\": {\n      \"guide\": \"click out\"\n    }\n"), std::string::npos) << both;
  // Reading the output back shows that the whole array is valid JSON, which the searches for
  // fragments above cannot show.
  EXPECT_TRUE(json::read(both).ok());
}

}  // namespace
