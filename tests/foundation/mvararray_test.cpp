/*
 * Tests MVarArray, a tree whose nodes hold a Key, a Value and children kept sorted by key. It
 * covers lookup and insertion through Item, IndexOf and Find, child-list edits, the stream form
 * from Write and Read, and the file container from SaveToFile, LoadFromFile and LoadFromMemory.
 * Whole trees are compared by their serialised bytes. As the hand-built byte sequences show, each
 * node is a 32-bit child count, then its key and value as variants, then its children. A
 * container's first 32-bit word is the plain data's length, or the negated length of a compressed
 * body; the older form begins with a marker word 1234 or 4321 and then the length.
 */
#include "foundation/mlzo.h"
#include "foundation/mstream.h"
#include "foundation/mvararray.h"

#include "test_files.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <random>

namespace {

std::vector<uint8_t> serialise(const MVarArray &tree)
{
    MStream stream;
    // EXPECT_TRUE rather than ASSERT records a failed write but still returns whatever was
    // written.
    EXPECT_TRUE(tree.Write(stream));
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.GetSize());
}

bool readTree(const std::vector<uint8_t> &bytes, MVarArray &tree)
{
    MStream stream;
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Rewind so Read starts at the first byte written.
    stream.Seek(0);
    return tree.Read(stream);
}

bool sortedByKey(const MVarArray &node)
{
    for (int i = 1; i < node.ChildCount(); ++i) {
        // Only a strict Less of a later key against an earlier one counts as out of order, so
        // equal or mutually unordered neighbours pass.
        if (node.Child(i)->Key.Less(node.Child(i - 1)->Key))
            return false;
    }
    return true;
}

// A tree with every kind of value, shaped like settings.
MVarArray sampleTree(int repeat)
{
    MVarArray root;
    root.Value = MVariant(u"Настройки");
    for (int i = 0; i < repeat; ++i) {
        // Item finds or creates the child with this key; the repeated note text makes large trees
        // compress well.
        MVarArray &item = root.Item(MVariant(MString(u"Item_") + MString::FromInt64(i)));
        item.Value = MVariant(int32_t{i});
        item.Item(MVariant(u"Gain")).Value = MVariant(2.5 * i);
        item.Item(MVariant(u"Note")).Value = MVariant(u"повторяющийся текст, repeated text");
    }
    // A blob and a compact integer make the tree carry those value kinds too.
    const uint8_t raw[] = {0, 1, 2, 250};
    root.Item(MVariant(u"Blob")).Value = MVariant(MBlob(raw, 4));
    root.Item(MVariant(u"Big")).Value = MVariant(MCompactInt(int64_t{-123456789012345}));
    return root;
}

TEST(MVarArrayTest, IndexOfFindsAndInsertsInOrder)
{
    MVarArray node;
    // A missing key with insertion off gives -1.
    EXPECT_EQ(node.IndexOf(MVariant(u"x"), false), -1);
    node.Item(MVariant(u"File"));
    node.Item(MVariant(u"Count"));
    // Children sort by key, so Count comes before File although File was added first.
    EXPECT_EQ(node.IndexOf(MVariant(u"Count"), false), 0);
    EXPECT_EQ(node.IndexOf(MVariant(u"File"), false), 1);

    MVarArray numbers;
    for (int32_t k : {1, 3, 9})
        numbers.Item(MVariant(k));
    EXPECT_EQ(numbers.IndexOf(MVariant(int32_t{5}), false), -1);
    // With true, a missing key is inserted at its sorted place and its index returned. For
    // example, 5 goes to index 2 in 1, 3, 9; then 0 goes to index 0, and 10 to index 5 after 0, 1,
    // 3, 5, 9. That leaves 9 at index 4, where the text "9" finds it.
    EXPECT_EQ(numbers.IndexOf(MVariant(int32_t{5}), true), 2);
    EXPECT_EQ(numbers.IndexOf(MVariant(int32_t{0}), true), 0);
    EXPECT_EQ(numbers.IndexOf(MVariant(int32_t{10}), true), 5);
    EXPECT_EQ(numbers.IndexOf(MVariant(u"9"), false), 4) << "a digit text finds the integer key";

    // A key given as a number text is stored as that number.
    MVarArray &made = numbers.Item(MVariant(u" 12 "));
    EXPECT_EQ(made.Key.Kind(), vkInt);
    // Looking the key up as the integer 12 returns that same node.
    EXPECT_EQ(&numbers.Item(MVariant(int32_t{12})), &made);
}

TEST(MVarArrayTest, RandomInsertionsStaySortedAndFindable)
{
    std::mt19937 rng(7);
    MVarArray node;
    std::vector<int32_t> inserted;
    for (int i = 0; i < 2000; ++i) {
        // 2000 draws from [-2500, 2499] repeat some keys; a repeat reuses the existing child and
        // rewrites the same value, so each Find still sees k * 2.
        const int32_t k = static_cast<int32_t>(rng() % 5000) - 2500;
        node.Item(MVariant(k)).Value = MVariant(k * 2);
        inserted.push_back(k);
    }
    EXPECT_TRUE(sortedByKey(node));
    for (int32_t k : inserted) {
        const MVarArray *child = node.Find(MVariant(k));
        ASSERT_NE(child, nullptr) << k;
        EXPECT_EQ(child->Value.AsInt(), k * 2);
    }
}

TEST(MVarArrayTest, ChildListOperations)
{
    MVarArray node;
    for (const char16_t *k : {u"a", u"b", u"c", u"d"})
        node.Item(MVariant(k)).Value = MVariant(k);
    // Indexes outside 0..ChildCount-1 are ignored.
    node.RemoveAt(-1);
    node.RemoveAt(4);
    EXPECT_EQ(node.ChildCount(), 4);
    node.RemoveAt(node.IndexOf(MVariant(u"b"), false));
    EXPECT_EQ(node.ChildCount(), 3);
    EXPECT_EQ(node.Child(1)->Key.AsString(), MString(u"c"));
    // Child past the end returns nullptr.
    EXPECT_EQ(node.Child(3), nullptr);

    EXPECT_TRUE(node.SetChildCount(3));
    // Growing appends children with empty keys at the end.
    EXPECT_TRUE(node.SetChildCount(5));
    EXPECT_EQ(node.ChildCount(), 5);
    EXPECT_TRUE(node.Child(4)->Key.IsEmpty());
    // Shrinking drops children from the end, keeping a and c.
    EXPECT_TRUE(node.SetChildCount(2));
    EXPECT_EQ(node.Child(1)->Key.AsString(), MString(u"c"));
    // A negative count empties the node and still returns true.
    EXPECT_TRUE(node.SetChildCount(-3));
    EXPECT_EQ(node.ChildCount(), 0);

    MVarArray source = sampleTree(3);
    source.Key = MVariant(u"root");
    MVarArray copy;
    // The stale child must be gone after CopyFrom, or the serialised bytes would differ.
    copy.Item(MVariant(u"stale"));
    copy.CopyFrom(source, true);
    EXPECT_EQ(serialise(copy), serialise(source));
    copy.Item(MVariant(u"Item_0")).Value = MVariant(int32_t{99});
    EXPECT_EQ(source.Item(MVariant(u"Item_0")).Value.AsInt(), 0) << "copies are deep";

    copy.Clear();
    EXPECT_EQ(copy.ChildCount(), 0);
    // Clear drops the children but keeps the Key that CopyFrom took from source.
    EXPECT_EQ(copy.Key.AsString(), MString(u"root"));
}

TEST(MVarArrayTest, ReadRules)
{
    // A stored count of 100,001 is damage, never a node without children.
    MVarArray tree;
    tree.Item(MVariant(u"old"));
    // 100001 is one above the child limit of 100000 named in the error text further down.
    EXPECT_FALSE(readTree(ByteBuilder().i32(100001).i32(0).i32(1).i32(42).bytes, tree));

    // Children come back sorted whatever order they were stored in.
    ByteBuilder unsorted;
    // A root of three children with empty key and value; each child is a count of 0, an integer
    // key and an empty value.
    unsorted.i32(3).i32(0).i32(0);
    for (int32_t k : {9, 1, 5})
        unsorted.i32(0).i32(1).i32(k).i32(0);
    ASSERT_TRUE(readTree(unsorted.bytes, tree));
    ASSERT_EQ(tree.ChildCount(), 3);
    EXPECT_EQ(tree.Child(0)->Key.AsInt(), 1);
    EXPECT_EQ(tree.Child(2)->Key.AsInt(), 9);

    // A count the data cannot back fails without building empty children for it.
    ASSERT_FALSE(readTree(ByteBuilder().i32(100000).i32(0).i32(0).i32(0).bytes, tree));
    // 100000 is within the limit, but the 12 bytes after it cannot back that many children, and
    // the read must stop without creating them.
    EXPECT_LE(tree.ChildCount(), 1);
}

TEST(MVarArrayTest, MixedKeysSortWithinBounds)
{
    MVarArray source;
    std::mt19937 rng(3);
    // Blobs and NaN are unordered, texts and numbers compare across kinds: no strict weak order.
    ASSERT_TRUE(source.SetChildCount(300));
    for (int i = 0; i < 300; ++i) {
        MVarArray &child = *source.Child(i);
        switch (rng() % 4) {
        case 0: {
            const uint8_t b = static_cast<uint8_t>(rng());
            child.Key = MVariant(MBlob(&b, 1));
            break;
        }
        case 1:
            child.Key = MVariant(std::nan(""));
            break;
        case 2:
            child.Key = MVariant(MString::FromInt64(rng() % 50));
            break;
        default:
            child.Key = MVariant(static_cast<int32_t>(rng() % 50));
        }
    }
    MVarArray back;
    // Reading must sort these keys; the test demands only that it finishes and keeps all 300
    // children.
    ASSERT_TRUE(readTree(serialise(source), back));
    EXPECT_EQ(back.ChildCount(), 300);
}

TEST(MVarArrayTest, NestingDepthIsBounded)
{
    // nested(d) builds d nodes, each claiming one child with empty key and value, then a leaf, so
    // the tree is d + 1 levels deep.
    const auto nested = [](int depth) {
        ByteBuilder b;
        for (int i = 0; i < depth; ++i)
            b.i32(1).i32(0).i32(0);
        b.i32(0).i32(0).i32(0);
        return b.bytes;
    };
    MVarArray tree;
    EXPECT_TRUE(readTree(nested(MVarArray::kMaxDepth), tree));
    // One level beyond kMaxDepth fails, and so does a depth of 200000.
    EXPECT_FALSE(readTree(nested(MVarArray::kMaxDepth + 1), tree));
    EXPECT_FALSE(readTree(nested(200000), tree));
}

TEST(MVarArrayTest, WriteReadRoundTrip)
{
    const MVarArray source = sampleTree(5);
    MVarArray back;
    ASSERT_TRUE(readTree(serialise(source), back));
    EXPECT_EQ(serialise(back), serialise(source));
    // Write and Read keep the compact kind as stored.
    EXPECT_EQ(back.Find(MVariant(u"Big"))->Value.Kind(), vkCompact);
}

class ContainerTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("tree.bin");

    // Reads the first four bytes as a little-endian int32. Byte 3 is widened to uint32 before the
    // 24-bit shift, because shifting a byte of 0x80 or more into bit 31 of an int would overflow.
    // The final cast gives compressed lengths their negative sign.
    static int32_t lengthWord(const std::vector<uint8_t> &file)
    {
        return static_cast<int32_t>(file[0] | file[1] << 8 | file[2] << 16 | static_cast<uint32_t>(file[3]) << 24);
    }
};

TEST_F(ContainerTest, SmallTreeIsStoredPlain)
{
    MVarArray tree;
    tree.Item(MVariant(u"Count")).Value = MVariant(int32_t{3});
    const auto plain = serialise(tree);
    // Under 200 bytes, the writer keeps the tree plain.
    ASSERT_LT(plain.size(), 200u);
    ASSERT_TRUE(tree.SaveToFile(MString(path)));
    const auto file = ReadWholeFile(path);
    // A positive first word equal to the plain size marks plain storage, and exactly the
    // serialised tree follows it.
    EXPECT_EQ(lengthWord(file), static_cast<int32_t>(plain.size()));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 4, file.end()), plain);

    MVarArray back;
    ASSERT_TRUE(back.LoadFromFile(MString(path)));
    EXPECT_EQ(serialise(back), plain);
}

TEST_F(ContainerTest, LargeRepetitiveTreeIsCompressedAndLoadsBack)
{
    const MVarArray tree = sampleTree(200);
    ASSERT_TRUE(tree.SaveToFile(MString(path)));
    const auto file = ReadWholeFile(path);
    const int32_t word = lengthWord(file);
    // A negative first word marks compression, and its magnitude counts every byte after that
    // word.
    ASSERT_LT(word, 0);
    EXPECT_EQ(static_cast<size_t>(-word), file.size() - 4);
    // Under half the plain size, because of the repeated text.
    EXPECT_LT(file.size(), serialise(tree).size() / 2);

    MVarArray back;
    ASSERT_TRUE(back.LoadFromFile(MString(path)));
    EXPECT_EQ(serialise(back), serialise(tree));

    MVarArray fromMemory;
    // LoadFromMemory takes the whole container, length word included.
    ASSERT_TRUE(fromMemory.LoadFromMemory(file.data(), file.size()));
    EXPECT_EQ(serialise(fromMemory), serialise(tree));
}

TEST_F(ContainerTest, DamagedFilesFailAndLeaveTheTree)
{
    ASSERT_TRUE(sampleTree(200).SaveToFile(MString(path)));
    const auto good = ReadWholeFile(path);
    std::vector<uint8_t> flipped = good;
    // Flipping one bit in the compressed body changes the byte sum by 0x20.
    flipped[good.size() / 2] ^= 0x20;
    std::vector<uint8_t> badLength = good;
    // Bytes 4 and 5 are the low half of the word after the length, which in the compressed form
    // holds the unpacked size.
    badLength[4] = 0;
    badLength[5] = 0; // stored length no longer matches
    std::vector<uint8_t> zeroLength = good;
    std::fill(zeroLength.begin() + 4, zeroLength.begin() + 8, 0);
    std::vector<uint8_t> hugeLength = good;
    hugeLength[7] = 0xF0; // beyond 2,000,000,000
    // A compressed byte the decompressor does not consume (a 0 keeps the byte sum).
    std::vector<uint8_t> trailing = ByteBuilder().i32(lengthWord(good) - 1).bytes;
    // The length word is negative, so subtracting 1 makes it cover the appended 0: a word of -N
    // becomes -(N + 1).
    trailing.insert(trailing.end(), good.begin() + 4, good.end());
    trailing.push_back(0);
    std::vector<uint8_t> garbage(300);
    std::mt19937 rng(1);
    for (auto &b : garbage)
        b = static_cast<uint8_t>(rng());

    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"two bytes", {1, 0}},
        {"plain cut short", ByteBuilder().i32(100).i32(0).bytes},
        {"compressed cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"one byte changed", flipped},
        {"wrong stored length", badLength},
        {"zero stored length", zeroLength},
        {"huge stored length", hugeLength},
        {"extra compressed byte", trailing},
        {"most negative length", ByteBuilder().i32(INT32_MIN).bytes},
        {"older form without length", ByteBuilder().i32(1234).bytes},
        {"older form negative length", ByteBuilder().i32(4321).i32(-5).bytes},
        {"garbage", garbage},
        {"plain tree cut inside", ByteBuilder().i32(8).i32(1).i32(0).bytes},
    };
    for (const auto &c : cases) {
        WriteWholeFile(path, c.bytes);
        MVarArray tree;
        tree.Item(MVariant(u"Default")).Value = MVariant(int32_t{1});
        const auto before = serialise(tree);
        // A failed load must leave the existing tree untouched, checked by its bytes before and
        // after.
        EXPECT_FALSE(tree.LoadFromFile(MString(path))) << c.what;
        EXPECT_EQ(serialise(tree), before) << c.what;
        // LoadFromMemory is held to the same rejection.
        EXPECT_FALSE(tree.LoadFromMemory(c.bytes.data(), c.bytes.size())) << c.what;
    }

    MVarArray tree;
    // Loading a missing file fails, as does saving into a missing folder.
    EXPECT_FALSE(tree.LoadFromFile(MString(dir.File("missing.bin"))));
    EXPECT_FALSE(tree.SaveToFile(MString(dir.File("no/such/folder/x.bin"))));
}

TEST_F(ContainerTest, RefusesWhatDoesNotParseExactlyAndSaysWhere)
{
    // A tree of one child, written by hand: 12 bytes of root, 12 of the child.
    ByteBuilder tree;
    // A root claiming one child with empty key and value, then that child with no children: 24
    // bytes.
    tree.i32(1).i32(0).i32(0).i32(0).i32(0).i32(0);
    auto plain = [](const std::vector<uint8_t> &data) {
        return ByteBuilder().i32(static_cast<int32_t>(data.size())).append(data).bytes;
    };
    // A recording: its first word is its header's length, and samples follow the header.
    ByteBuilder cardio;
    // 24 is the tree's exact length, so the 13 * 40 = 520 bytes after it are excess.
    cardio.i32(24).append(tree.bytes).append(std::vector<uint8_t>(13 * 40, 0));
    ByteBuilder trailingInside;
    // Four bytes follow the 24-byte tree, so the container's length word says 28.
    trailingInside.append(tree.bytes).i32(7);
    ByteBuilder tooMany;
    // The 100 bytes left after the root's 12-byte header cannot hold 1000 children.
    tooMany.i32(1000).i32(0).i32(0).append(std::vector<uint8_t>(100, 0));
    ByteBuilder negative;
    negative.i32(-1).i32(0).i32(0);
    ByteBuilder beyondLimit;
    // kMaxChildren + 1, which the error names as beyond the limit of 100000.
    beyondLimit.i32(MVarArray::kMaxChildren + 1).i32(0).i32(0);
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        const char16_t *said;
    } cases[] = {
        {"a recording's bytes", cardio.bytes, u"goes on for 520 bytes more"},
        {"bytes after the tree", plain(trailingInside.bytes), u"the tree ends at byte 24 of the 28"},
        {"more children than bytes", plain(tooMany.bytes), u"node at byte 0 claims 1000 children, more than the 100 bytes left"},
        {"a negative child count", plain(negative.bytes), u"claims -1 children"},
        {"a child count above the limit", plain(beyondLimit.bytes), u"above the limit of 100000"},
        {"a claim of 2 GB", ByteBuilder().i32(2'000'000'000).i32(0).bytes, u"beyond the limit of 33554432"},
        {"a compressed claim of 2 GB", ByteBuilder().i32(-2'000'000'000).bytes, u"beyond the limit"},
        {"cut short", ByteBuilder().i32(100).i32(0).bytes, u"only 4 follow"},
    };
    for (const auto &c : cases) {
        WriteWholeFile(path, c.bytes);
        MVarArray loaded;
        MString why;
        EXPECT_FALSE(loaded.LoadFromFile(MString(path), &why)) << c.what;
        // The why text must contain the expected phrase, which pins the offsets and sizes it
        // reports.
        EXPECT_GE(why.Find(MString(c.said)), 0) << c.what << ": " << why.ToUtf8();
        // A failed load leaves the fresh node without children.
        EXPECT_EQ(loaded.ChildCount(), 0) << c.what;
        MString fromMemory;
        EXPECT_FALSE(loaded.LoadFromMemory(c.bytes.data(), c.bytes.size(), &fromMemory)) << c.what;
        // Loading from memory must fail with the same message as loading from file.
        EXPECT_EQ(fromMemory.ToUtf8(), why.ToUtf8()) << c.what;
    }
    MString why;
    MVarArray folder;
    // Loading the directory itself fails with a message naming a folder.
    EXPECT_FALSE(folder.LoadFromFile(MString(dir.File("")), &why));
    EXPECT_GE(why.Find(MString(u"folder")), 0) << why.ToUtf8();

    // The exact tree itself loads.
    WriteWholeFile(path, plain(tree.bytes));
    MVarArray exact;
    ASSERT_TRUE(exact.LoadFromFile(MString(path)));
    EXPECT_EQ(exact.ChildCount(), 1);
}

TEST_F(ContainerTest, ReadsContainersFromAnIndependentWriter)
{
    // Plain: written byte by byte.
    ByteBuilder tree;
    tree.i32(2).i32(0).i32(0);
    // Each child has no children, a text key, and then, after a kind word, an integer or text
    // value.
    tree.i32(0).i32(3).text(u"Count").i32(1).i32(7);
    tree.i32(0).i32(3).text(u"Name").i32(3).text(u"Иванов");
    ByteBuilder plainFile;
    plainFile.i32(static_cast<int32_t>(tree.bytes.size())).append(tree.bytes);
    WriteWholeFile(path, plainFile.bytes);
    MVarArray plain;
    ASSERT_TRUE(plain.LoadFromFile(MString(path)));
    EXPECT_EQ(plain.Find(MVariant(u"Count"))->Value.AsInt(), 7);
    EXPECT_EQ(plain.Find(MVariant(u"Name"))->Value.AsString(), MString(u"Иванов"));

    // Compressed: liblzo2 called here directly, with our own byte sum.
    ByteBuilder big;
    big.i32(300).i32(0).i32(0);
    for (int32_t i = 0; i < 300; ++i)
        big.i32(0).i32(1).i32(i).i32(3).text(u"one and the same text");
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    // The output buffer is larger than the input, so incompressible data still fits.
    std::vector<uint8_t> packed(big.bytes.size() + big.bytes.size() / 16 + 67);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint packedLength = packed.size();
    ASSERT_EQ(lzo1x_1_compress(big.bytes.data(), big.bytes.size(), packed.data(), &packedLength, work.data()),
              LZO_E_OK);
    packed.resize(packedLength);
    // The byte sum is a wrapping 32-bit total of the packed bytes.
    uint32_t sum = 0;
    for (uint8_t b : packed)
        sum += b;
    ByteBuilder compressedFile;
    // The negated length counts the size and sum words (8 bytes) plus the packed data; then come
    // the unpacked size, the sum and the data.
    compressedFile.i32(-static_cast<int32_t>(packed.size() + 8))
        .i32(static_cast<int32_t>(big.bytes.size()))
        .i32(static_cast<int32_t>(sum))
        .append(packed);
    WriteWholeFile(path, compressedFile.bytes);
    MVarArray compressed;
    ASSERT_TRUE(compressed.LoadFromFile(MString(path)));
    ASSERT_EQ(compressed.ChildCount(), 300);
    EXPECT_EQ(compressed.Find(MVariant(int32_t{299}))->Value.AsString(), MString(u"one and the same text"));

    // The older form: a marker word, then the length.
    const struct {
        int32_t marker;
        std::vector<uint8_t> data;
        int children;
    } older[] = {
        {4321, tree.bytes, 2},
        {1234, std::vector<uint8_t>(compressedFile.bytes.begin() + 4, compressedFile.bytes.end()), 300},
    };
    // Marker 4321 precedes a length and the plain tree; marker 1234 precedes a length and the
    // compressed container without its first word.
    for (const auto &o : older) {
        WriteWholeFile(path, ByteBuilder().i32(o.marker).i32(static_cast<int32_t>(o.data.size())).append(o.data).bytes);
        MVarArray back;
        ASSERT_TRUE(back.LoadFromFile(MString(path))) << o.marker;
        EXPECT_EQ(back.ChildCount(), o.children);
    }
}

TEST_F(ContainerTest, PlainLengthEqualToAnOldMarkerStillLoads)
{
    // Random bytes do not compress, so the writer stores this tree plain with L = 1234 or 4321.
    std::mt19937 rng(5);
    for (int32_t length : {1234, 4321}) {
        // The root serialises as four 32-bit words (count, key, value kind, blob length) plus the
        // blob. So length - 16 noise bytes make the plain form exactly 1234 or 4321 bytes long.
        std::vector<uint8_t> noise(static_cast<size_t>(length - 16));
        for (auto &b : noise)
            b = static_cast<uint8_t>(rng());
        MVarArray tree;
        tree.Value = MVariant(MBlob(noise.data(), static_cast<int64_t>(noise.size())));
        ASSERT_EQ(serialise(tree).size(), static_cast<size_t>(length));
        ASSERT_TRUE(tree.SaveToFile(MString(path)));
        ASSERT_EQ(lengthWord(ReadWholeFile(path)), length);
        MVarArray back;
        // The loader must still read these as plain trees, not as the older marked forms.
        ASSERT_TRUE(back.LoadFromFile(MString(path))) << length;
        EXPECT_EQ(serialise(back), serialise(tree));
    }
}

TEST_F(ContainerTest, SaveReplacesAnExistingFile)
{
    ASSERT_TRUE(sampleTree(200).SaveToFile(MString(path)));
    MVarArray small;
    small.Value = MVariant(int32_t{1});
    ASSERT_TRUE(small.SaveToFile(MString(path)));
    MVarArray back;
    ASSERT_TRUE(back.LoadFromFile(MString(path)));
    EXPECT_EQ(serialise(back), serialise(small));
    // No .tmp file is left beside the target after the save.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

} // namespace
