#include "skinc_support.h"

namespace {

class SkincRefusalTest : public SkincTest {
protected:
    // Builds the source and expects skinc to refuse it with "FILE:LINE: ..."
    // holding `message`; nothing may be written.
    void expect_refused(const std::string& source, int line, const std::string& message)
    {
        std::filesystem::path file = write("bad.skin.txt", source);
        ProgramResult result = run({ "build", file.string(), (dir() / "out").string() });
        EXPECT_TRUE(result.end.exited);
        EXPECT_EQ(result.end.status, 1);
        std::string location = file.string() + ":" + std::to_string(line) + ": ";
        EXPECT_EQ(result.err.rfind(location, 0), 0u) << result.err;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir() / "out/bad.skin"));
    }
};

TEST_F(SkincRefusalTest, MistakesInTheSourceNameTheirLine)
{
    struct Case {
        const char* source;
        int line;
        const char* message;
    };
    const Case cases[] = {
        { "A {\n  boder_min = 1 2\n}\n", 2, "unknown attribute boder_min: write its kind" },
        { "A {\n  number x = 1\n}\n", 2, "number is not a kind of attribute" },
        { "A {\n  buton ok { }\n}\n", 2, "unknown element type buton" },
        { "A {\n  node x {\n", 2, "this node is not closed" },
        { "A {\n  text = \"open\n}\n", 2, "a quoted text is not closed" },
        { "A {\n  text = \"\\q\"\n}\n", 2, "unknown escape \\q" },
        { "A {\n\n  alpha = 2147483648\n}\n", 3, "outside 32 bits" },
        { "A {\n  alpha = 12px\n}\n", 2, "is not an integer" },
        { "A {\n  border_min = 40000 0\n}\n", 2, "a coordinate outside 16 bits" },
        { "A {\n  border_min = 4\n}\n", 2, "border_min takes two coordinates" },
        { "A {\n  color = #FF000080\n}\n", 2, "a skin colour has no alpha" },
        { "A {\n  color = red\n}\n", 2, "is not a colour #RRGGBB" },
        { "A {\n  alpha = 1\n  alpha = 2\n}\n", 3, "attribute alpha is given twice (first on line 2)" },
        { "A {\n  image pic {\n    id = other\n  }\n}\n", 3, "attribute id is given twice" },
        { "A { }\nB { }\nA { }\n", 3, "node A is defined twice (also on line 1)" },
        { "node A {\n}\n", 1, "a named node is written NAME { ... }" },
        { "A {\n  font = 12 heavy Tahoma\n}\n", 2, "expected bold, italic or underline" },
        { "A {\n  text =\n}\n", 2, "attribute text has no value" },
        { "A {\n  src = \"missing.png\"\n}\n", 2, "node A: picture missing.png: " },
        { "A {\n  image { src = \"pic.bmp\" borders 3 0 3 0 }\n}\n", 2,
            "node A/[0]: borders 3 0 3 0 do not fit picture pic.bmp of 4 x 2" },
        { "A {\n  image { src = \"pic.bmp\" borders 1 1 1 1 }\n}\n", 2,
            "node A/[0]: borders 1 1 1 1 leave no middle to repeat in picture pic.bmp of 4 x 2" },
        { "A {\n  image { src = \"pic.bmp\" corners 0 0 2 1 1 1 4 2 }\n}\n", 2,
            "corners 0 0 2 1 1 1 4 2 are not in order inside picture pic.bmp" },
        { "A {\n  src = \"pic.bmp\" corners 0 0 1 1 2 2 5 2\n}\n", 2, "of 4 x 2" },
        { "A {\n  src = \"pic.bmp\" borders 1 1\n}\n", 2, "borders takes four numbers" },
        { "A {\n  src = \"eight.bmp\"\n}\n", 2, "not a 16-bit bitmap" },
        { "A {\n  text = \"caf\xC3\"\n}\n", 2, "not UTF-8" },
    };
    write("pic.bmp", bitmap_16(4, { 1, 2, 3, 4, 5, 6, 7, 8 }));
    write("eight.bmp", bitmap_16(4, { 1, 2, 3, 4, 5, 6, 7, 8 }, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        expect_refused(c.source, c.line, c.message);
    }
}

// The limits of the file format itself.
TEST_F(SkincRefusalTest, AttributeNamesBeyondTheFirst64KiB)
{
    std::string source = "A {\n";
    for (int i = 0; i < 3000; ++i)
        source += "  int attribute_" + std::to_string(10000 + i) + " = 1\n";
    source += "}\n";
    // 92 header bytes, then 16 units of 2 bytes per name: name 2045 still starts
    // at 65532, name 2046 past 65535.
    expect_refused(source, 2 + 2046, "node A: attribute name attribute_12046 would lie beyond the first 64 KiB");
}

TEST_F(SkincRefusalTest, TablesBeyond64KiBOfTheirRecord)
{
    write("pic.bmp", bitmap_16(1, { 0x1234 }));
    std::string source = "Big {\n";
    for (int i = 0; i < 3300; ++i)
        source += "  picture p" + std::to_string(i) + " = \"pic.bmp\"\n";
    source += "}\n";
    expect_refused(source, 1, "node Big: its attribute tables would end 66016 bytes after its record, beyond 64 KiB");
}

TEST_F(SkincRefusalTest, MoreThan256Pictures)
{
    std::string source = "A {\n";
    for (int i = 0; i < 257; ++i) {
        write("p" + std::to_string(i) + ".bmp", bitmap_16(1, { uint16_t(i) }));
        source += "  picture p" + std::to_string(1000 + i) + " = \"p" + std::to_string(i) + ".bmp\"\n";
    }
    source += "}\n";
    expect_refused(source, 258, "picture p256.bmp would be picture 257: a skin holds at most 256 pictures");
}

TEST_F(SkincRefusalTest, TextIndexesBeyond65535)
{
    std::string source;
    int count = 0;
    for (int node = 0; count <= 65536; ++node) {
        source += "N" + std::to_string(100 + node) + " {\n";
        for (int i = 0; i < 300 && count <= 65536; ++i, ++count)
            source += "  text t" + std::to_string(100 + i) + " = \"v" + std::to_string(count) + "\"\n";
        source += "}\n";
    }
    // Text 65536 is the 137th attribute of node 218 (counting from 0).
    int line = 218 * 302 + 2 + 136;
    expect_refused(source, line, "node N318: text attribute t236 needs text index 65536");
}

TEST_F(SkincRefusalTest, NodesNestedDeeperThanTheReaderTakes)
{
    std::string source = "A {\n";
    for (int level = 2; level <= 201; ++level)
        source += "node {\n";
    source += std::string(201, '}') + "\n";
    expect_refused(source, 201, "nodes nest deeper than 200 levels");
}

TEST_F(SkincRefusalTest, DumpRefusesWhatTheProgramWouldRefuse)
{
    write("pic.bmp", bitmap_16(2, { 1, 2 }));
    build(write("s.skin.txt", "A {\n  node x { src = \"pic.bmp\" }\n}\n"), dir() / "out");
    std::vector<uint8_t> bytes = read(dir() / "out/s.skin");
    ASSERT_GT(bytes.size(), skin_header_size);

    std::vector<uint8_t> looped = bytes;
    looped[skin_root_field] = 8; // the root entry inside the header
    looped[skin_root_field + 1] = looped[skin_root_field + 2] = looped[skin_root_field + 3] = 0;
    std::filesystem::path damaged = dir() / "out/damaged.skin";
    {
        std::ofstream out(damaged, std::ios::binary);
        out.write(reinterpret_cast<const char*>(looped.data()), std::streamsize(looped.size()));
    }
    ProgramResult result = run({ "dump", damaged.string() });
    EXPECT_EQ(result.end.status, 1);
    EXPECT_NE(result.err.find(damaged.string() + ": refused: the named-node entry at offset 8 lies outside the file"),
        std::string::npos)
        << result.err;

    ProgramResult text = run({ "dump", (dir() / "bad.skin.txt").string() });
    EXPECT_EQ(text.end.status, 1);

    // A bitmap smaller than the corners the skin gives it.
    write("out/s/pic.bmp", bitmap_16(1, { 1 }));
    ProgramResult small = run({ "dump", (dir() / "out/s.skin").string() });
    EXPECT_EQ(small.end.status, 1);
    EXPECT_NE(small.err.find("refused: node A/x: picture attribute \"src\" has the corners"), std::string::npos)
        << small.err;

    ProgramResult usage = run({});
    EXPECT_EQ(usage.end.status, 2);
}

}
