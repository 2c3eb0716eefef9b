// The .NET binding's tests, run under mono against the Linux library: the crossing of texts,
// numbers and errors, and the lifetimes of handles.
//   mono kestrix_dotnet_tests.exe SAMPLE_FOLIO
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Threading;
using Kestrix;

internal static class BindingTests
{
    private static string sample;
    private static string scratch;
    private static int failures;

    private static void Expect(bool condition, string what)
    {
        if (!condition) throw new Exception("expected " + what);
    }

    private static void Equal<T>(T expected, T actual, string what)
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new Exception(what + ": expected <" + expected + ">, got <" + actual + ">");
    }

    private static T Throws<T>(Action action, string what) where T : Exception
    {
        try
        {
            action();
        }
        catch (T e)
        {
            return e;
        }
        catch (Exception e)
        {
            throw new Exception(what + ": expected " + typeof(T).Name + ", got " + e.GetType().Name + ": " + e.Message);
        }
        throw new Exception(what + ": expected " + typeof(T).Name + ", nothing was thrown");
    }

    private static string Copy()
    {
        string dir = Path.Combine(scratch, Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(dir);
        string path = Path.Combine(dir, "folio.xml");
        File.Copy(sample, path);
        return path;
    }

    private static void ChangesOfEveryPartReadBack()
    {
        string path = Copy();
        using (var folio = Folio.Read(path))
        {
            Drawing drawing = folio.Find("ABC-1");
            drawing.DocTitle = "加药间平面布置图（二版）";
            drawing.Pieces = 3;
            drawing.A1Sheets = 1.23456;  // kept to four significant digits
            drawing.Frame.ZtSel = 2;
            drawing.Frame.Extend = 0.5;
            StampItem design = drawing.Stamp["设计"];
            design.Value = "陈静";
            design.People[0].Name = "陈静";
            Person added = design.AddPerson();
            added.Code = "D2001";
            added.Name = "赵敏";
            drawing.SkipLists = 0;
            MaterialList materials = drawing.Materials;
            Row second = materials.Rows[1];
            second["数量"] = "6";
            Row row = materials.AddRow();
            row["名称"] = "法兰";
            row["重量"] = "2.4";  // a new column
            folio.Write();
        }
        using (var folio = Folio.Read(path))
        {
            Drawing drawing = folio.Find("ABC-1");
            Equal("加药间平面布置图（二版）", drawing.DocTitle, "title");
            Equal(3, drawing.Pieces, "pieces");
            Equal(1.235, drawing.A1Sheets, "A1 sheets");
            Equal(2, drawing.Frame.ZtSel, "frame category");
            Equal(0.5, drawing.Frame.Extend, "extension");
            StampItem design = drawing.Stamp["设计"];
            Equal("陈静", design.Value, "stamp value");
            Equal("陈静|赵敏", string.Join("|", design.People.Select(p => p.Name)), "people");
            IReadOnlyList<Row> rows = drawing.Materials.Rows;
            Equal(3, rows.Count, "rows");
            Equal("6", rows[1]["数量"], "changed cell");
            Equal("DN50", rows[0]["规格 DN"], "a translated column name");
            Equal("2.4", rows[2]["重量"], "new column");
            Equal("{M1}", rows[0].ItemGuid, "row identifier");
            Equal(3, folio.Drawings.Count, "drawings");
        }
    }

    private static void FailuresCarryTheirCause()
    {
        var cases = new[]
        {
            new { Content = (string)null, Error = typeof(NoSuchFileException), Cause = Cause.NoSuchFile },
            new { Content = "<VORLA><SGTS>\n<SGT>", Error = typeof(NotWellFormedException), Cause = Cause.NotWellFormed },
            new { Content = "<?xml version=\"1.0\"?><drawings/>", Error = typeof(NotDataFileException), Cause = Cause.NotDataFile },
        };
        foreach (var c in cases)
        {
            string path = Path.Combine(Path.GetDirectoryName(Copy()), "other.xml");
            if (c.Content != null) File.WriteAllText(path, c.Content);
            foreach (Action attempt in new Action[] { () => Folio.Read(path).Dispose(), () => Library.Check(path) })
            {
                var e = Throws<KestrixException>(attempt, c.Error.Name);
                Equal(c.Error, e.GetType(), "exception");
                Equal(c.Cause, e.Cause, "cause");
                Equal(path, e.FilePath, "path");
                Expect(e.Message.Contains(path), "a message that names the file");
                if (c.Cause == Cause.NotWellFormed) Expect(e.Line >= 1 && e.Column >= 1, "line and column");
            }
            Expect(!Library.IsDataFile(path), "not a data file");
        }
        Library.Check(sample);

        string copy = Copy();
        using (var folio = Folio.Read(copy))
        using (var twin = new Drawing())
        {
            twin.DocTitle = "重复";
            twin.FileGuid = folio.Drawings[0].FileGuid;
            Throws<DuplicateGuidException>(() => folio.InsertDrawing(0, twin), "a drawing whose GUID the folio holds");
        }
    }

    private static void TextsXmlCannotCarryAreRefused()
    {
        string path = Copy();
        byte[] before = File.ReadAllBytes(path);
        using (var folio = Folio.Read(path))
        {
            folio.Drawings[0].DocTitle = "bell \u0007";
            var e = Throws<XmlFailureException>(folio.Write, "a control character");
            Equal(0x80070057u, e.XmlCode, "XML code");
            // Texts .NET cannot give as UTF-8 never cross.
            Throws<ArgumentException>(() => folio.Drawings[0].DocTitle = "\ud800", "a lone surrogate");
            Throws<ArgumentException>(() => folio.Drawings[0].DocTitle = "a\0b", "a NUL");
        }
        Expect(before.SequenceEqual(File.ReadAllBytes(path)), "the file as it was");
    }

    private static void HandlesGoStaleOrDisposedNeverDangle()
    {
        string path = Copy();
        Frame frame;
        using (var folio = Folio.Read(path))
        {
            Drawing first = folio.Drawings[0];
            folio.Drawings.Add();
            Throws<StaleHandleException>(() => { var t = first.DocTitle; }, "a drawing after an add");
            Equal("加药间平面布置图", folio.Drawings[0].DocTitle, "fetched again");
            Stamp stamp = folio.Drawings[0].Stamp;
            StampItem item = stamp[0];
            stamp.Add("审定", "孙立");
            Throws<StaleHandleException>(() => item.Value = "x", "an item after an add");
            Equal("孙立", stamp["审定"].Value, "the added item");
            Throws<KeyNotFoundException>(() => { var t = stamp["批准"]; }, "a missing item");
            Throws<ArgumentOutOfRangeException>(() => { var t = folio.Drawings[4]; }, "an index past the end");
            frame = folio.Drawings[0].Frame;
        }
        Throws<ObjectDisposedException>(() => { var t = frame.TfSel; }, "a frame of a disposed folio");
    }

    private static void ALockHeldElsewhereThrowsLocked()
    {
        string path = Copy();
        using (var held = new ManualResetEvent(false))
        using (var release = new ManualResetEvent(false))
        using (var folio = Folio.Read(path))
        {
            var other = new Thread(() =>
            {
                using (new DataFileLock(path))
                {
                    held.Set();
                    release.WaitOne(10000);
                }
            });
            other.Start();
            int previous = Library.SetLockWait(50);
            try
            {
                Expect(held.WaitOne(10000), "the other thread's lock");
                folio.Name = "改名";
                var e = Throws<LockedException>(folio.Write, "a write while another holds the lock");
                Expect(e.WaitedMilliseconds >= 50, "the wait");
            }
            finally
            {
                Library.SetLockWait(previous);
                release.Set();
                other.Join();
            }
            folio.Write();  // once the lock is gone
        }
        using (var folio = Folio.Read(path)) Equal("改名", folio.Name, "the name written after the lock");
    }

    private static void EveryFieldIsAPropertyOfItsKind()
    {
        using (var drawing = new Drawing())
        using (var folio = new Folio())
        using (var table = new BlockDescription(Path.Combine(scratch, "unused.xml")))
        {
            StampItem item = drawing.Stamp.Add("x");
            var records = new List<Record> { folio, drawing, drawing.Frame, item, item.AddPerson(), drawing.Equipment,
                                             drawing.Materials, drawing.Equipment.AddRow(), table };
            var types = new Dictionary<FieldKind, Type>
            {
                { FieldKind.Text, typeof(string) }, { FieldKind.Integer, typeof(int) },
                { FieldKind.Code, typeof(int) }, { FieldKind.Real, typeof(double) },
            };
            foreach (Record record in records)
            {
                Expect(record.Fields.Count > 0, record.GetType().Name + " has fields");
                foreach (FieldDescription f in record.Fields)
                {
                    string name = char.ToUpperInvariant(f.Name[0]) + f.Name.Substring(1);
                    PropertyInfo p = record.GetType().GetProperty(name) ?? record.GetType().GetProperty(name + "Field");
                    Expect(p != null, record.GetType().Name + "." + name);
                    Equal(types[f.Kind], p.PropertyType, record.GetType().Name + "." + name);
                    p.SetValue(record, p.GetValue(record));
                    Expect(record.GetText(f.Name) != null, "the text of " + name);  // any kind reads as text
                }
            }
            Equal("X型|Y型|底部横排", string.Join("|", drawing.Frame.Fields.First(f => f.Name == "style").Codes), "code texts");
        }
    }

    private static int Main(string[] args)
    {
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: kestrix_dotnet_tests SAMPLE_FOLIO");
            return 2;
        }
        sample = args[0];
        scratch = Path.Combine(Path.GetTempPath(), "kestrix-dotnet-" + Guid.NewGuid().ToString("N"));
        var tests = new Dictionary<string, Action>
        {
            { "changes of every part read back", ChangesOfEveryPartReadBack },
            { "failures carry their cause", FailuresCarryTheirCause },
            { "texts XML cannot carry are refused", TextsXmlCannotCarryAreRefused },
            { "handles go stale or disposed, never dangle", HandlesGoStaleOrDisposedNeverDangle },
            { "a lock held elsewhere throws locked", ALockHeldElsewhereThrowsLocked },
            { "every field is a property of its kind", EveryFieldIsAPropertyOfItsKind },
        };
        Console.WriteLine("library " + Library.Version + ", interface " + Library.AbiVersion);
        foreach (var t in tests)
        {
            try
            {
                t.Value();
                Console.WriteLine("ok    " + t.Key);
            }
            catch (Exception e)
            {
                failures++;
                Console.WriteLine("FAIL  " + t.Key + ": " + e.Message);
            }
        }
        if (Directory.Exists(scratch)) Directory.Delete(scratch, true);
        return failures == 0 ? 0 : 1;
    }
}
