#include <gtest/gtest.h>

#include <string>

#include "shell/RtfReader.h"

namespace orv {
namespace {

TEST(RtfReader, KeepsParagraphsBoldAndLinks) {
    struct Case {
        const char* rtf;
        const char* html;
    };
    const Case cases[] = {
        // Tables, the generator and the document information show nothing.
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl\f0\fswiss\fcharset0 Helvetica;}{\colortbl;\red255\green0\blue0;})"
         R"({\*\expandedcolortbl;;}{\info{\title Notes}}\f0\fs24 Hello\par World})",
         "<p>Hello</p><p>World</p>"},
        {R"({\rtf1 A \b bold\b0  plain})", "<p>A <b>bold</b> plain</p>"},
        {R"({\rtf1 {\b A} B})", "<p><b>A</b> B</p>"},
        {R"({\rtf1\b A\par B\plain  C})", "<p><b>A</b></p><p><b>B</b> C</p>"},
        {R"({\rtf1 A\par\par B\par})", "<p>A</p><p></p><p>B</p>"},
        {R"({\rtf1 A\line B})", "<p>A<br>B</p>"},
        {"{\\rtf1 One\\\nTwo}", "<p>One</p><p>Two</p>"},  // a backslash before a line break ends a paragraph
        {"{\\rtf1 Wrapped\r\n line}", "<p>Wrapped line</p>"},
        // Fields: a web link keeps its address, any other field only its text.
        {R"({\rtf1 See {\field{\*\fldinst{HYPERLINK "https://veltran.example/x?a=1&b=2"}}{\fldrslt here}}.})",
         R"(<p>See <a href="https://veltran.example/x?a=1&amp;b=2">here</a>.</p>)"},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "https://v.example/"}{\fldrslt \b bold link}} after})",
         R"(<p><a href="https://v.example/"><b>bold link</b></a> after</p>)"},
        {R"({\rtf1 {\field{\*\fldinst{HYPERLINK "file:///etc/passwd"}}{\fldrslt open}}})", "<p>open</p>"},
        {R"({\rtf1 {\field{\*\fldinst{PAGE}}{\fldrslt 3}}})", "<p>3</p>"},
        {R"({\rtf1 {\field{\*\fldinst{HYPERLINK "mailto:a@b.example"}}{\fldrslt A\par B}}})",
         R"(<p><a href="mailto:a@b.example">A</a></p><p><a href="mailto:a@b.example">B</a></p>)"},
        // Characters.
        {R"({\rtf1 caf\'e9 \'80 \u8364? \u-10179?\u-8704? \{x\}\\})", "<p>café € € 😀 {x}\\</p>"},
        {R"({\rtf1\uc0\u233 x\uc2\u233 \'e9\'e9c})", "<p>éxéc</p>"},
        {R"({\rtf1 a<b & "c"})", "<p>a&lt;b &amp; &quot;c&quot;</p>"},
        {R"({\rtf1 \ldblquote q\rdblquote\~\emdash\tab x})", "<p>“q”\u00a0—\u2003x</p>"},
        {R"({\rtf1 \u-10179?x})", "<p>\xEF\xBF\xBDx</p>"},  // a lone surrogate
        {R"({\rtf1 a{\*\unknown hidden}{\pict\pngblip 89504e47}b})", "<p>ab</p>"},
        {R"({\rtf1 a\bin3 {}}b})", "<p>ab</p>"},
        // Lenient where nothing is lost: an unclosed group, text after the document.
        {R"({\rtf1 open)", "<p>open</p>"},
        {R"({\rtf1 A}trailing)", "<p>A</p>"},
        {R"(  {\rtf1})", ""},
    };
    for (const Case& c : cases) {
        const RtfReadResult result = readRtfAsHtml(c.rtf);
        EXPECT_TRUE(result.ok) << c.rtf << ": " << result.error;
        EXPECT_EQ(result.html, c.html) << c.rtf;
    }
}

TEST(RtfReader, RefusesWhatItCannotRead) {
    const std::string deep = "{\\rtf1 " + std::string(200, '{') + "x" + std::string(200, '}') + "}";
    std::string large = "{\\rtf1 ";
    large.append(kRtfMaximumInputSize, 'a');
    large += "}";
    struct Case {
        std::string rtf;
        std::string error;
    };
    const Case cases[] = {
        {"Plain release notes", "The text is no RTF."},
        {"", "The text is no RTF."},
        {"{\\rt", "The text is no RTF."},
        {deep, "The RTF nests its groups too deeply."},
        {large, "The RTF is larger than 1 MB."},
        {"{\\rtf1 \\bin999 ab}", "The RTF ends inside binary data."},
    };
    for (const Case& c : cases) {
        const RtfReadResult result = readRtfAsHtml(c.rtf);
        EXPECT_FALSE(result.ok) << c.rtf.substr(0, 40);
        EXPECT_EQ(result.error, c.error) << c.rtf.substr(0, 40);
        EXPECT_TRUE(result.html.empty());
    }
}

// Notes as a Mac text editor writes them.
TEST(RtfReader, ReadsNotesOfATextEditor) {
    const char* rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2709\n"
        "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fswiss\\fcharset0 "
        "Helvetica-Bold;}\n"
        "{\\colortbl;\\red255\\green255\\blue255;}\n"
        "{\\*\\expandedcolortbl;;}\n"
        "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
        "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n"
        "\n"
        "\\f1\\b\\fs24 \\cf0 What\\'92s new in 5.2\n"
        "\\f0\\b0 \\\n"
        "\\'95\tFaster search\\\n"
        "\\'95\tSee {\\field{\\*\\fldinst{HYPERLINK \"https://veltran.example/orvendal\"}}{\\fldrslt the web "
        "page}}.}";
    const RtfReadResult result = readRtfAsHtml(rtf);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.html,
              "<p><b>What’s new in 5.2</b></p><p>•\u2003Faster search</p><p>•\u2003See <a "
              "href=\"https://veltran.example/orvendal\">the web page</a>.</p>");
}

}  // namespace
}  // namespace orv
