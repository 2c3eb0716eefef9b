using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Kestrix
{
    /// <summary>The kinds of record, as the library numbers them.</summary>
    public enum RecordType
    {
        /// <summary>The folio.</summary>
        Folio = 1,
        /// <summary>A drawing entry.</summary>
        Drawing = 2,
        /// <summary>A drawing's title frame settings.</summary>
        Frame = 3,
        /// <summary>A drawing's title stamp (no fields: its items).</summary>
        Stamp = 4,
        /// <summary>A title stamp item.</summary>
        StampItem = 5,
        /// <summary>A person of a stamp item.</summary>
        Person = 6,
        /// <summary>A drawing's equipment list.</summary>
        EquipmentList = 7,
        /// <summary>A row of a list.</summary>
        Row = 8,
        /// <summary>The block description.</summary>
        BlockDescription = 9,
        /// <summary>The selection lists (no fields: their items).</summary>
        Selection = 10,
        /// <summary>A selection item: equipment or material.</summary>
        EquipmentItem = 11,
        /// <summary>A selection item: a person.</summary>
        PersonItem = 12,
        /// <summary>A selection item: a project code entry.</summary>
        ProjectItem = 13,
        /// <summary>A selection item: a document type.</summary>
        DocTypeItem = 14,
        /// <summary>A selection item: a PBS entry.</summary>
        PbsItem = 15,
        /// <summary>A selection item: a speciality.</summary>
        SpecialityItem = 16,
        /// <summary>A selection item: a department.</summary>
        DepartmentItem = 17,
        /// <summary>A drawing's material list.</summary>
        MaterialList = 18,
    }

    /// <summary>How a field is got and set.</summary>
    public enum FieldKind
    {
        /// <summary>Text: GetText and SetText.</summary>
        Text = 1,
        /// <summary>A whole number: GetInt and SetInt.</summary>
        Integer = 2,
        /// <summary>A real number: GetReal and SetReal.</summary>
        Real = 3,
        /// <summary>A code 0..Codes.Count-1 stored as its text: GetInt and SetInt.</summary>
        Code = 4,
    }

    /// <summary>One field of a record, as the library's table of fields describes it.</summary>
    public sealed class FieldDescription
    {
        /// <summary>The library's name of the field ("docTitle"), as GetText and its twins take it.</summary>
        public string Name { get; }
        /// <summary>The stored attribute or property key ("dDocTitle"), "" when not stored.</summary>
        public string Key { get; }
        /// <summary>How the field is got and set.</summary>
        public FieldKind Kind { get; }
        /// <summary>A short English label.</summary>
        public string Label { get; }
        /// <summary>For a code field, the texts of its codes 0, 1, ... as the file stores them.</summary>
        public IReadOnlyList<string> Codes { get; }

        internal FieldDescription(string name, string key, FieldKind kind, string label, IReadOnlyList<string> codes)
        {
            Name = name; Key = key; Kind = kind; Label = label; Codes = codes;
        }

        private static readonly Dictionary<RecordType, IReadOnlyList<FieldDescription>> Tables =
            new Dictionary<RecordType, IReadOnlyList<FieldDescription>>();

        // The fields of records of type, from the library, once per type.
        internal static IReadOnlyList<FieldDescription> Of(RecordType type)
        {
            lock (Tables)
            {
                IReadOnlyList<FieldDescription> table;
                if (Tables.TryGetValue(type, out table)) return table;
                int n = Native.kx_field_count((int)type);
                if (n < 0) throw KestrixException.Last("the field listing");
                var list = new List<FieldDescription>(n);
                for (int i = 0; i < n; i++)
                {
                    var f = (Native.FieldInfo)Marshal.PtrToStructure(Native.kx_field_at((int)type, i), typeof(Native.FieldInfo));
                    string name = Utf8.String(f.Name);
                    var codes = new List<string>();
                    for (int c = 0; c < f.CodeCount; c++)
                        codes.Add(Utf8.String(Native.kx_field_code_text((int)type, Utf8.Bytes(name), c)));
                    list.Add(new FieldDescription(name, Utf8.String(f.Key), (FieldKind)f.Kind, Utf8.String(f.Label), codes));
                }
                Tables[type] = list;
                return list;
            }
        }
    }

    // Owns a root record's memory and with it its children's; the library frees it.
    internal sealed class RootHandle : SafeHandle
    {
        internal RootHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            Native.kx_record_free(handle);
            return true;
        }

        internal static RootHandle Make(Func<IntPtr> maker, string what)
        {
            var root = new RootHandle();
            IntPtr h = maker();
            if (h == IntPtr.Zero) throw KestrixException.Last(what);
            root.SetHandle(h);
            return root;
        }
    }

    /// <summary>A record of the library: a root that owns its memory, or a child lent by its root,
    /// valid while the root is not disposed and the lists above it keep their length.</summary>
    public abstract class Record
    {
        internal readonly IntPtr H;
        internal readonly RootHandle Root;

        internal Record(IntPtr handle, RootHandle root)
        {
            H = handle;
            Root = root;
        }

        /// <summary>The record's kind.</summary>
        public abstract RecordType Type { get; }

        /// <summary>The record's fields, in the order its write stores them.</summary>
        public IReadOnlyList<FieldDescription> Fields { get { return FieldDescription.Of(Type); } }

        // Runs call on the record's handle while its root cannot be freed; ObjectDisposedException once it was.
        internal int Call(Func<IntPtr, int> call)
        {
            bool added = false;
            try
            {
                Root.DangerousAddRef(ref added);
                return call(H);
            }
            finally
            {
                if (added) Root.DangerousRelease();
            }
        }

        // call's result when it succeeded (at least least), else the exception for its cause.
        internal int Check(Func<IntPtr, int> call, string what, int least = 1)
        {
            int r = Call(call);
            if (r < least) throw KestrixException.Last(what);
            return r;
        }

        internal IntPtr Lend(Func<IntPtr, IntPtr> call)
        {
            IntPtr out_ = IntPtr.Zero;
            Call(h => { out_ = call(h); return 0; });
            return out_;
        }

        internal string Text(Func<IntPtr, IntPtr> call)
        {
            string s = null;
            Call(h => { s = Utf8.String(call(h)); return 0; });
            return s;
        }

        /// <summary>The text of field (any kind: a number or code as the file stores it).</summary>
        public string GetText(string field)
        {
            byte[] name = Utf8.Bytes(field);
            string value = null;
            Call(h =>
            {
                IntPtr p;
                if (Native.kx_record_get_text(out p, IntPtr.Zero, h, name) != 1) throw KestrixException.Last("reading " + field);
                value = Utf8.String(p);
                return 0;
            });
            return value;
        }

        /// <summary>Sets the text field to value.</summary>
        public void SetText(string field, string value)
        {
            byte[] name = Utf8.Bytes(field), text = Utf8.Bytes(value);
            Check(h => Native.kx_record_set_text(h, name, text), "setting " + field);
        }

        /// <summary>The value of the integer or code field.</summary>
        public int GetInt(string field)
        {
            byte[] name = Utf8.Bytes(field);
            int value = 0;
            Check(h => Native.kx_record_get_int(out value, h, name), "reading " + field);
            return value;
        }

        /// <summary>Sets the integer or code field to value.</summary>
        public void SetInt(string field, int value)
        {
            byte[] name = Utf8.Bytes(field);
            Check(h => Native.kx_record_set_int(h, name, value), "setting " + field);
        }

        /// <summary>The value of the real field.</summary>
        public double GetReal(string field)
        {
            byte[] name = Utf8.Bytes(field);
            double value = 0;
            Check(h => Native.kx_record_get_real(out value, h, name), "reading " + field);
            return value;
        }

        /// <summary>Sets the real field to value.</summary>
        public void SetReal(string field, double value)
        {
            byte[] name = Utf8.Bytes(field);
            Check(h => Native.kx_record_set_real(h, name, value), "setting " + field);
        }

        internal static int Index(int index, int count)
        {
            if (index < 0 || index >= count) throw new ArgumentOutOfRangeException(nameof(index), index, "index out of range");
            return index;
        }

        /// <summary>Equal when both are the same record of the library.</summary>
        public override bool Equals(object obj)
        {
            var other = obj as Record;
            return other != null && other.GetType() == GetType() && other.H == H;
        }

        /// <summary>A hash of the record's identity.</summary>
        public override int GetHashCode() { return H.GetHashCode(); }
    }

    /// <summary>A root record: it owns its memory and its children's until Dispose.</summary>
    public abstract class RootRecord : Record, IDisposable
    {
        private readonly bool owned;

        internal RootRecord(RootHandle root) : base(root.DangerousGetHandle(), root) { owned = true; }
        internal RootRecord(IntPtr handle, RootHandle root) : base(handle, root) { owned = false; }

        /// <summary>Frees the record and everything lent from it (a record lent by another is freed with that one).</summary>
        public void Dispose()
        {
            if (owned) Root.Dispose();
        }
    }

    /// <summary>A folio: the drawing set with its properties and drawings. Folio.Read(path) reads
    /// one; new Folio(path) makes an empty one that Write stores (the only call that creates a data file).</summary>
    public sealed partial class Folio : RootRecord
    {
        private string path = "";

        /// <summary>An empty folio bound to the data file at path (none when path is null).</summary>
        public Folio(string path = null, string context = "")
            : base(RootHandle.Make(() => { IntPtr h; return Native.kx_folio_new(out h) == 1 ? h : IntPtr.Zero; }, "making a folio"))
        {
            if (path != null) Init(path, context);
        }

        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.Folio; } }

        /// <summary>The folio in the data file at path with all its drawings; throws the KestrixException subclass of the cause.</summary>
        public static Folio Read(string path, string context = "")
        {
            var folio = new Folio(path, context);
            try
            {
                folio.Reload();
            }
            catch
            {
                folio.Dispose();
                throw;
            }
            return folio;
        }

        /// <summary>The data file's path.</summary>
        public string Path { get { return path; } }

        /// <summary>Binds the folio and its drawings to the data file at path. Touches no file.</summary>
        public void Init(string path, string context = "")
        {
            byte[] p = Utf8.Bytes(path), c = Utf8.Bytes(context ?? "");
            Check(h => Native.kx_folio_init(h, p, c), "binding the folio");
            this.path = path;
        }

        /// <summary>Reads the folio from its data file again; earlier Drawing objects are then stale.</summary>
        public void Reload() { Check(Native.kx_folio_read, "reading the folio from " + path); }

        /// <summary>Writes the folio and its drawings into the data file, saved once; throws
        /// ChangedSinceReadException when another program changed the file since the read.</summary>
        public void Write() { Check(Native.kx_folio_write, "writing the folio into " + path); }

        /// <summary>True when another program changed the data file since this folio read it; throws when that cannot be told.</summary>
        public bool ChangedSinceRead()
        {
            int r = Call(Native.kx_folio_changed_since_read);
            if (r != 0 && r != 1) throw KestrixException.Last("comparing with the data file");
            return r == 1;
        }

        /// <summary>The folio's drawings, in drawing order.</summary>
        public DrawingList Drawings { get { return new DrawingList(this); } }

        /// <summary>The entry that describes the data file itself (filled by every write).</summary>
        public Drawing DataFileEntry
        {
            get
            {
                IntPtr d = IntPtr.Zero;
                Check(h => Native.kx_folio_get_data_file_entry(out d, h), "the data-file entry");
                return new Drawing(d, Root);
            }
        }

        /// <summary>The folio's block-description table.</summary>
        public BlockDescription BlockDescription
        {
            get
            {
                IntPtr d = IntPtr.Zero;
                Check(h => Native.kx_folio_get_block_description(out d, h), "the block description");
                return new BlockDescription(d, Root);
            }
        }

        /// <summary>The first drawing with this number and page; without page, number is a full file
        /// number ("ABC-2-2" is sheet 2 of ABC-2). Null when there is none.</summary>
        public Drawing Find(string number, string page = null)
        {
            byte[] n = Utf8.Bytes(number), p = Utf8.BytesOrNull(page);
            IntPtr d = IntPtr.Zero;
            int r = Call(h => Native.kx_folio_find_drawing(out d, h, n, p));
            if (r != 0 && r != 1) throw KestrixException.Last("finding a drawing");
            return r == 1 ? new Drawing(d, Root) : null;
        }

        /// <summary>InsertDrawing's position for the front of the folio.</summary>
        public const int InsertAtFront = Native.InsertAtFront;
        /// <summary>InsertDrawing's position for the end of the folio.</summary>
        public const int InsertAtEnd = Native.InsertAtEnd;

        /// <summary>Inserts a copy of drawing after the drawing at index position (InsertAtFront: before
        /// the first; InsertAtEnd or an index past the end: after the last) and writes the folio.</summary>
        public void InsertDrawing(int position, Drawing drawing)
        {
            drawing.Call(d => Check(h => Native.kx_folio_insert_drawing(h, position, d), "inserting a drawing"));
        }

        /// <summary>Removes the first drawing with this number and page (as Find matches them) and writes the folio.</summary>
        public void DeleteDrawing(string number, string page = null)
        {
            byte[] n = Utf8.Bytes(number), p = Utf8.BytesOrNull(page);
            Check(h => Native.kx_folio_delete_drawing(h, n, p), "deleting a drawing");
        }

        /// <summary>The drawings' local paths as the data file holds them.</summary>
        public IReadOnlyList<string> DrawingPaths()
        {
            return Strings(h => { IntPtr l; int n = Native.kx_folio_drawing_paths(out l, h); return Tuple.Create(n, l); }, "listing the drawing paths");
        }

        /// <summary>The file numbers of the drawings stored with this electronic file name.</summary>
        public IReadOnlyList<string> FileNumbers(string electronicFileName)
        {
            byte[] name = Utf8.Bytes(electronicFileName);
            return Strings(h => { IntPtr l; int n = Native.kx_folio_file_numbers(out l, h, name); return Tuple.Create(n, l); }, "listing file numbers");
        }

        private IReadOnlyList<string> Strings(Func<IntPtr, Tuple<int, IntPtr>> call, string what)
        {
            var result = new List<string>();
            Call(h =>
            {
                var r = call(h);
                if (r.Item1 < 0) throw KestrixException.Last(what);
                try
                {
                    int n = Native.kx_strings_count(r.Item2);
                    for (int i = 0; i < n; i++) result.Add(Utf8.String(Native.kx_strings_at(r.Item2, i)));
                }
                finally
                {
                    Native.kx_strings_free(r.Item2);
                }
                return 0;
            });
            return result;
        }
    }

    /// <summary>The drawings of a folio, in drawing order (the data-file entry is not among them).</summary>
    public sealed class DrawingList : IReadOnlyList<Drawing>
    {
        private readonly Folio folio;
        internal DrawingList(Folio folio) { this.folio = folio; }

        /// <summary>The number of drawings.</summary>
        public int Count { get { return folio.Check(Native.kx_folio_drawing_count, "counting the drawings", 0); } }

        /// <summary>Drawing index.</summary>
        public Drawing this[int index]
        {
            get
            {
                int i = Record.Index(index, Count);
                IntPtr d = IntPtr.Zero;
                folio.Check(h => Native.kx_folio_get_drawing(out d, h, i), "reading a drawing");
                return new Drawing(d, folio.Root);
            }
        }

        /// <summary>Appends a drawing at its defaults in memory (the folio's write stores it); earlier Drawing objects are then stale.</summary>
        public Drawing Add()
        {
            IntPtr d = IntPtr.Zero;
            folio.Check(h => Native.kx_folio_add_drawing(out d, h), "adding a drawing", 0);
            return new Drawing(d, folio.Root);
        }

        /// <summary>Removes drawing index in memory (the folio's write removes it from the file).</summary>
        public void RemoveAt(int index)
        {
            int i = Record.Index(index, Count);
            folio.Check(h => Native.kx_folio_remove_drawing(h, i), "removing a drawing");
        }

        /// <summary>The drawings in order.</summary>
        public IEnumerator<Drawing> GetEnumerator()
        {
            int n = Count;
            for (int i = 0; i < n; i++) yield return this[i];
        }

        IEnumerator IEnumerable.GetEnumerator() { return GetEnumerator(); }
    }

    /// <summary>One drawing with its title frame, title stamp and lists. new Drawing() makes a
    /// stand-alone one (for Folio.InsertDrawing, or to read and write one drawing after Init).</summary>
    public sealed partial class Drawing : RootRecord
    {
        /// <summary>A stand-alone drawing at its defaults.</summary>
        public Drawing()
            : base(RootHandle.Make(() => { IntPtr h; return Native.kx_drawing_new(out h) == 1 ? h : IntPtr.Zero; }, "making a drawing")) { }

        internal Drawing(IntPtr handle, RootHandle root) : base(handle, root) { }

        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.Drawing; } }

        /// <summary>Binds the drawing and its records to the data file, with its DocTitle and FileGuid as they are now.</summary>
        public void Init(string path, string context = "")
        {
            byte[] p = Utf8.Bytes(path), c = Utf8.Bytes(context ?? "");
            Check(h => Native.kx_drawing_init(h, p, c), "binding the drawing");
        }

        /// <summary>The title frame settings.</summary>
        public Frame Frame { get { IntPtr p = IntPtr.Zero; Check(h => Native.kx_drawing_get_frame(out p, h), "the title frame"); return new Frame(p, Root); } }
        /// <summary>The title stamp.</summary>
        public Stamp Stamp { get { IntPtr p = IntPtr.Zero; Check(h => Native.kx_drawing_get_stamp(out p, h), "the title stamp"); return new Stamp(p, Root); } }
        /// <summary>The equipment list.</summary>
        public EquipmentList Equipment { get { IntPtr p = IntPtr.Zero; Check(h => Native.kx_drawing_get_equipment(out p, h), "the equipment list"); return new EquipmentList(p, Root); } }
        /// <summary>The material list.</summary>
        public MaterialList Materials { get { IntPtr p = IntPtr.Zero; Check(h => Native.kx_drawing_get_materials(out p, h), "the material list"); return new MaterialList(p, Root); } }

        /// <summary>Writes this drawing (and, as its flags say, its title block and lists) and saves the data file.</summary>
        public void Write() { Check(Native.kx_drawing_write, "writing the drawing"); }
        /// <summary>Reads this drawing and its records again by its FileGuid.</summary>
        public void Reload() { Check(Native.kx_drawing_read, "reading the drawing"); }
    }

    /// <summary>The title frame settings of a drawing.</summary>
    public sealed partial class Frame : Record
    {
        internal Frame(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.Frame; } }
        /// <summary>Writes the frame settings (only this drawing's) and saves the data file.</summary>
        public void Write() { Check(Native.kx_frame_write, "writing the title frame"); }
        /// <summary>Reads the frame settings again.</summary>
        public void Reload() { Check(Native.kx_frame_read, "reading the title frame"); }
    }

    /// <summary>The title stamp of a drawing: its items in stamp order, also by name (stamp["设计"], letter case aside).</summary>
    public sealed class Stamp : Record, IReadOnlyList<StampItem>
    {
        internal Stamp(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.Stamp; } }

        /// <summary>The number of items.</summary>
        public int Count { get { return Check(Native.kx_stamp_item_count, "counting the stamp's items", 0); } }

        /// <summary>Item index.</summary>
        public StampItem this[int index]
        {
            get
            {
                int i = Index(index, Count);
                IntPtr p = IntPtr.Zero;
                Check(h => Native.kx_stamp_get_item(out p, h, i), "reading a stamp item");
                return new StampItem(p, Root);
            }
        }

        /// <summary>The first item named name (letter case aside); KeyNotFoundException when none.</summary>
        public StampItem this[string name]
        {
            get
            {
                var item = Find(name);
                if (item == null) throw new KeyNotFoundException("the stamp has no item " + name);
                return item;
            }
        }

        /// <summary>The first item named name (letter case aside), or null.</summary>
        public StampItem Find(string name)
        {
            byte[] n = Utf8.Bytes(name);
            IntPtr p = IntPtr.Zero;
            int r = Call(h => Native.kx_stamp_find_item(out p, h, n));
            if (r != 0 && r != 1) throw KestrixException.Last("finding a stamp item");
            return r == 1 ? new StampItem(p, Root) : null;
        }

        /// <summary>Appends an item named name with value; earlier StampItem objects are then stale.</summary>
        public StampItem Add(string name, string value = "")
        {
            byte[] n = Utf8.Bytes(name);
            IntPtr p = IntPtr.Zero;
            Check(h => Native.kx_stamp_add_item(out p, h, n), "adding a stamp item", 0);
            var item = new StampItem(p, Root);
            if (value.Length > 0) item.Value = value;
            return item;
        }

        /// <summary>Removes item index with its people.</summary>
        public void RemoveAt(int index)
        {
            int i = Index(index, Count);
            Check(h => Native.kx_stamp_remove_item(h, i), "removing a stamp item");
        }

        /// <summary>The value of the first "页次" item (the drawing's page), "" when none.</summary>
        public string PageNumber
        {
            get
            {
                string s = null;
                Check(h => { IntPtr p; int r = Native.kx_stamp_get_page_number(out p, h); s = Utf8.String(p); return r; }, "reading the page number");
                return s;
            }
        }

        /// <summary>Writes the stamp's items (only this drawing's) and saves the data file.</summary>
        public void Write() { Check(Native.kx_stamp_write, "writing the title stamp"); }
        /// <summary>Reads the items again; earlier StampItem objects are then stale.</summary>
        public void Reload() { Check(Native.kx_stamp_read, "reading the title stamp"); }

        /// <summary>The items in order.</summary>
        public IEnumerator<StampItem> GetEnumerator()
        {
            int n = Count;
            for (int i = 0; i < n; i++) yield return this[i];
        }

        IEnumerator IEnumerable.GetEnumerator() { return GetEnumerator(); }
    }

    /// <summary>One title stamp item with its people.</summary>
    public sealed partial class StampItem : Record
    {
        internal StampItem(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.StampItem; } }

        /// <summary>The item's people, in order (stored only when IsPersonInfo is non-zero).</summary>
        public IReadOnlyList<Person> People
        {
            get
            {
                int n = Check(Native.kx_stamp_item_person_count, "counting the people", 0);
                var list = new List<Person>(n);
                for (int i = 0; i < n; i++)
                {
                    IntPtr p = IntPtr.Zero;
                    int k = i;
                    Check(h => Native.kx_stamp_item_get_person(out p, h, k), "reading a person");
                    list.Add(new Person(p, Root));
                }
                return list;
            }
        }

        /// <summary>Appends a person (every field empty); earlier Person objects of the item are then stale.</summary>
        public Person AddPerson()
        {
            IntPtr p = IntPtr.Zero;
            Check(h => Native.kx_stamp_item_add_person(out p, h), "adding a person", 0);
            return new Person(p, Root);
        }

        /// <summary>Removes person index.</summary>
        public void RemovePersonAt(int index)
        {
            Check(h => Native.kx_stamp_item_remove_person(h, index), "removing a person");
        }
    }

    /// <summary>One person who signs a title stamp item.</summary>
    public sealed partial class Person : Record
    {
        internal Person(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.Person; } }
    }

    /// <summary>A drawing's list: rows whose cells are named by the list's columns.</summary>
    public abstract class DrawingTable : Record
    {
        internal DrawingTable(IntPtr handle, RootHandle root) : base(handle, root) { }

        /// <summary>The rows, in order.</summary>
        public IReadOnlyList<Row> Rows
        {
            get
            {
                int n = Check(Native.kx_list_row_count, "counting rows", 0);
                var list = new List<Row>(n);
                for (int i = 0; i < n; i++)
                {
                    IntPtr p = IntPtr.Zero;
                    int k = i;
                    Check(h => Native.kx_list_get_row(out p, h, k), "reading a row");
                    list.Add(new Row(p, Root, this));
                }
                return list;
            }
        }

        /// <summary>Appends an empty row; earlier Row objects of the list are then stale.</summary>
        public Row AddRow()
        {
            IntPtr p = IntPtr.Zero;
            Check(h => Native.kx_list_add_row(out p, h), "adding a row", 0);
            return new Row(p, Root, this);
        }

        /// <summary>Removes row index.</summary>
        public void RemoveRowAt(int index)
        {
            Check(h => Native.kx_list_remove_row(h, index), "removing a row");
        }

        /// <summary>The column names: Columns[i] names cell i of every row.</summary>
        public IReadOnlyList<string> Columns
        {
            get
            {
                int n = Check(Native.kx_list_column_count, "counting columns", 0);
                var names = new List<string>(n);
                for (int i = 0; i < n; i++)
                {
                    int k = i;
                    string s = null;
                    Check(h => { IntPtr p; int r = Native.kx_list_get_column_name(out p, h, k); s = Utf8.String(p); return r; }, "reading a column name");
                    names.Add(s);
                }
                return names;
            }
        }

        /// <summary>Names column index (growing the names with empty ones as needed).</summary>
        public void SetColumn(int index, string name)
        {
            byte[] n = Utf8.Bytes(name);
            Check(h => Native.kx_list_set_column_name(h, index, n), "naming a column");
        }

        /// <summary>The index of the first column named name (exactly), -1 when none.</summary>
        public int ColumnIndex(string name)
        {
            byte[] n = Utf8.Bytes(name);
            return Check(h => Native.kx_list_column_index(h, n), "finding a column", -1);
        }

        /// <summary>Writes the list (only this drawing's) and saves the data file.</summary>
        public void Write() { Check(Native.kx_list_write, "writing the list"); }
        /// <summary>Reads the list again; earlier Row objects are then stale.</summary>
        public void Reload() { Check(Native.kx_list_read, "reading the list"); }
    }

    /// <summary>The equipment list of a drawing.</summary>
    public sealed partial class EquipmentList : DrawingTable
    {
        internal EquipmentList(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.EquipmentList; } }
    }

    /// <summary>The material list of a drawing.</summary>
    public sealed partial class MaterialList : DrawingTable
    {
        internal MaterialList(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.MaterialList; } }
    }

    /// <summary>One row of a list: its cells by column name (row["名称"]) and its identifiers.</summary>
    public sealed partial class Row : Record
    {
        private readonly DrawingTable table;
        internal Row(IntPtr handle, RootHandle root, DrawingTable table) : base(handle, root) { this.table = table; }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.Row; } }

        /// <summary>The cell under column name; KeyNotFoundException for a column the list does not
        /// name. Setting a new column's cell adds the name to the list's columns.</summary>
        public string this[string column]
        {
            get
            {
                int i = table.ColumnIndex(column);
                if (i < 0) throw new KeyNotFoundException("the list has no column " + column);
                return Cell(i);
            }
            set
            {
                int i = table.ColumnIndex(column);
                if (i < 0)
                {
                    if (column.Length == 0) throw new ArgumentException("a column needs a name", nameof(column));
                    i = table.Columns.Count;
                    table.SetColumn(i, column);
                }
                SetCell(i, value);
            }
        }

        /// <summary>The number of cell values the row holds.</summary>
        public int CellCount { get { return Check(Native.kx_row_value_count, "counting cells", 0); } }

        /// <summary>Cell index ("" past the row's values).</summary>
        public string Cell(int index)
        {
            string s = null;
            Check(h => { IntPtr p; int r = Native.kx_row_get_value(out p, h, index); s = Utf8.String(p); return r; }, "reading a cell");
            return s;
        }

        /// <summary>Sets cell index (growing the row with empty cells as needed).</summary>
        public void SetCell(int index, string value)
        {
            byte[] v = Utf8.Bytes(value);
            Check(h => Native.kx_row_set_value(h, index, v), "setting a cell");
        }
    }

    /// <summary>The block-description table, in a file of its own (or the folio's).</summary>
    public sealed partial class BlockDescription : RootRecord
    {
        /// <summary>An empty block description bound to the file at path.</summary>
        public BlockDescription(string path)
            : base(RootHandle.Make(() => { IntPtr h; return Native.kx_block_description_new(out h) == 1 ? h : IntPtr.Zero; }, "making a block description"))
        {
            byte[] p = Utf8.Bytes(path);
            Check(h => Native.kx_block_description_init(h, p), "binding the block description");
        }

        internal BlockDescription(IntPtr handle, RootHandle root) : base(handle, root) { }

        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.BlockDescription; } }

        /// <summary>The block description in the file at path.</summary>
        public static BlockDescription Read(string path)
        {
            var table = new BlockDescription(path);
            try { table.Reload(); }
            catch { table.Dispose(); throw; }
            return table;
        }

        /// <summary>Reads the file again.</summary>
        public void Reload() { Check(Native.kx_block_description_read, "reading the block description"); }
        /// <summary>Writes the block description into its file.</summary>
        public void Write() { Check(Native.kx_block_description_write, "writing the block description"); }
    }

    /// <summary>The seven kinds of selection file.</summary>
    public enum SelectionKind
    {
        /// <summary>Equipment and material items (EquipmentItem).</summary>
        Equipment = 1,
        /// <summary>People (PersonItem).</summary>
        Person = 2,
        /// <summary>Project code entries (ProjectItem).</summary>
        Project = 3,
        /// <summary>Document types (DocTypeItem).</summary>
        DocType = 4,
        /// <summary>PBS entries (PbsItem).</summary>
        Pbs = 5,
        /// <summary>Specialities (SpecialityItem).</summary>
        Speciality = 6,
        /// <summary>Departments (DepartmentItem).</summary>
        Department = 7,
    }

    /// <summary>An item of a selection file; its fields by its kind.</summary>
    public abstract class SelectionItem : Record
    {
        internal SelectionItem(IntPtr handle, RootHandle root) : base(handle, root) { }

        internal static SelectionItem Of(SelectionKind kind, IntPtr handle, RootHandle root)
        {
            switch (kind)
            {
                case SelectionKind.Equipment: return new EquipmentItem(handle, root);
                case SelectionKind.Person: return new PersonItem(handle, root);
                case SelectionKind.Project: return new ProjectItem(handle, root);
                case SelectionKind.DocType: return new DocTypeItem(handle, root);
                case SelectionKind.Pbs: return new PbsItem(handle, root);
                case SelectionKind.Speciality: return new SpecialityItem(handle, root);
                case SelectionKind.Department: return new DepartmentItem(handle, root);
                default: throw new ArgumentOutOfRangeException(nameof(kind));
            }
        }
    }

    /// <summary>An equipment or material item of a selection file.</summary>
    public sealed partial class EquipmentItem : SelectionItem
    {
        internal EquipmentItem(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.EquipmentItem; } }
    }

    /// <summary>A person of a selection file.</summary>
    public sealed partial class PersonItem : SelectionItem
    {
        internal PersonItem(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.PersonItem; } }
    }

    /// <summary>A project code entry of a selection file.</summary>
    public sealed partial class ProjectItem : SelectionItem
    {
        internal ProjectItem(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.ProjectItem; } }
    }

    /// <summary>A document type of a selection file.</summary>
    public sealed partial class DocTypeItem : SelectionItem
    {
        internal DocTypeItem(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.DocTypeItem; } }
    }

    /// <summary>A PBS entry of a selection file.</summary>
    public sealed partial class PbsItem : SelectionItem
    {
        internal PbsItem(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.PbsItem; } }
    }

    /// <summary>A speciality of a selection file.</summary>
    public sealed partial class SpecialityItem : SelectionItem
    {
        internal SpecialityItem(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.SpecialityItem; } }
    }

    /// <summary>A department of a selection file.</summary>
    public sealed partial class DepartmentItem : SelectionItem
    {
        internal DepartmentItem(IntPtr handle, RootHandle root) : base(handle, root) { }
        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.DepartmentItem; } }
    }

    /// <summary>The lists read from the host's selection files, one per kind.</summary>
    public sealed class Selection : RootRecord
    {
        /// <summary>Empty lists.</summary>
        public Selection()
            : base(RootHandle.Make(() => { IntPtr h; return Native.kx_selection_new(out h) == 1 ? h : IntPtr.Zero; }, "making a selection")) { }

        /// <inheritdoc/>
        public override RecordType Type { get { return RecordType.Selection; } }

        /// <summary>Reads the selection file at path into the list of kind: the list's length;
        /// throws when the file could not be read.</summary>
        public int Read(SelectionKind kind, string path)
        {
            byte[] p = Utf8.Bytes(path);
            int n = Call(h => Native.kx_selection_read(h, (int)kind, p));
            if (n < 0 || (n == 0 && Native.kx_last_error_cause() != 0))
                throw KestrixException.Last("reading the selection file " + path);
            return n;
        }

        /// <summary>The items of the list of kind, in file order.</summary>
        public IReadOnlyList<SelectionItem> Items(SelectionKind kind)
        {
            int n = Check(h => Native.kx_selection_count(h, (int)kind), "counting selection items", 0);
            var items = new List<SelectionItem>(n);
            for (int i = 0; i < n; i++)
            {
                int k = i;
                IntPtr p = IntPtr.Zero;
                Check(h => Native.kx_selection_get_item(out p, h, (int)kind, k), "reading a selection item");
                items.Add(SelectionItem.Of(kind, p, Root));
            }
            return items;
        }
    }

    // The library frees a held lock.
    internal sealed class LockHandle : SafeHandle
    {
        internal LockHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            Native.kx_lock_free(handle);
            return true;
        }
        internal void Set(IntPtr h) { SetHandle(h); }
    }

    /// <summary>The exclusive lock on a data file, held until Dispose: no other program or thread
    /// writes the file meanwhile. Throws LockedException when another kept it for longer than the lock wait.</summary>
    public sealed class DataFileLock : IDisposable
    {
        private readonly LockHandle handle = new LockHandle();

        /// <summary>Takes the lock on the data file at path.</summary>
        public DataFileLock(string path)
        {
            IntPtr h;
            int r = Native.kx_lock_new(out h, Utf8.Bytes(path));
            if (r != 1)
            {
                var error = KestrixException.Last("locking " + path);
                Native.kx_lock_free(h);
                throw error;
            }
            handle.Set(h);
            MadeFile = Native.kx_lock_made_file(h) == 1;
        }

        /// <summary>True when the lock made the file (it goes again when nothing was saved into it).</summary>
        public bool MadeFile { get; }

        /// <summary>Ends the lock.</summary>
        public void Dispose() { handle.Dispose(); }
    }

    /// <summary>What concerns the library as a whole.</summary>
    public static class Library
    {
        /// <summary>The loaded library's version, "major.minor.patch".</summary>
        public static string Version { get { return Utf8.String(Native.kx_version()); } }

        /// <summary>The loaded library's interface version; this binding needs at least 1.</summary>
        public static int AbiVersion { get { return Native.kx_abi_version(); } }

        /// <summary>Throws the KestrixException subclass of the cause when path is not a loadable data file.</summary>
        public static void Check(string path)
        {
            if (Native.kx_is_xml_file_valid(Utf8.Bytes(path)) != 1) throw KestrixException.Last("checking " + path);
        }

        /// <summary>True when path is a loadable data file; Check says why not.</summary>
        public static bool IsDataFile(string path) { return Native.kx_is_xml_file_valid(Utf8.Bytes(path)) == 1; }

        /// <summary>Sets how long this process's calls wait for a locked data file (0 tries once)
        /// and returns the wait it replaces.</summary>
        public static int SetLockWait(int milliseconds)
        {
            if (milliseconds < 0) throw new ArgumentOutOfRangeException(nameof(milliseconds));
            return Native.kx_set_lock_wait(milliseconds);
        }
    }
}
