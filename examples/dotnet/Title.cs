// Reads a folio, changes the title of its first drawing, writes it back and reads the file
// again to show the change. Built together with the binding's sources:
//
//   mcs -out:title.exe examples/dotnet/Title.cs bindings/dotnet/*.cs
//   mono title.exe DATAFILE          (the library on the loader's path: LD_LIBRARY_PATH, or beside)
//
// Exit status 0 when the new title reads back, 1 when something failed (said on stderr), 2 for
// wrong arguments.
using System;
using Kestrix;

internal static class Title
{
    private static int Main(string[] args)
    {
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: title DATAFILE");
            return 2;
        }
        string path = args[0];
        try
        {
            string newTitle;
            using (Folio folio = Folio.Read(path))
            {
                Drawing drawing = folio.Drawings[0];
                Console.WriteLine(drawing.FileNumber + ": " + drawing.DocTitle);
                drawing.DocTitle = drawing.DocTitle + "（修订）";
                drawing.Stamp["图名"].Value = drawing.DocTitle;  // the title as the stamp shows it
                newTitle = drawing.DocTitle;
                folio.Write();
            }
            using (Folio folio = Folio.Read(path))
            {
                Drawing again = folio.Drawings[0];
                Console.WriteLine(again.FileNumber + ": " + again.DocTitle + " (stamp: " + again.Stamp["图名"].Value + ")");
                if (again.DocTitle != newTitle)
                {
                    Console.Error.WriteLine("title: the new title did not read back");
                    return 1;
                }
            }
        }
        catch (KestrixException e)  // every failure says its cause
        {
            Console.Error.WriteLine("title: " + e.GetType().Name + ": " + e.Message);
            return 1;
        }
        return 0;
    }
}
