using System;
using System.Runtime.InteropServices;

namespace Kestrix
{
    /// <summary>Why a call of the library failed: the library's cause codes.</summary>
    public enum Cause
    {
        /// <summary>No cause recorded (the call failed for a cause of its own, such as no such entry).</summary>
        None = 0,
        /// <summary>The file (or its folder) is not there.</summary>
        NoSuchFile = 1,
        /// <summary>Another program or thread held the file locked for longer than the wait.</summary>
        Locked = 2,
        /// <summary>The file could not be read.</summary>
        NotReadable = 3,
        /// <summary>The file is not well-formed XML (Line and Column say where).</summary>
        NotWellFormed = 4,
        /// <summary>Well-formed XML, but not a data file.</summary>
        NotDataFile = 5,
        /// <summary>Another program changed the part the write would replace since the read.</summary>
        ChangedSinceRead = 6,
        /// <summary>The disk refused the write (full, a quota, an I/O error).</summary>
        DiskRefused = 7,
        /// <summary>The path is refused (empty, a folder, a link loop, too long).</summary>
        PathRefused = 8,
        /// <summary>The folio holds more drawings than the library reads or writes.</summary>
        TooManyDrawings = 9,
        /// <summary>The file may not be written.</summary>
        NotWritable = 10,
        /// <summary>Another failure of the library (out of memory, for one).</summary>
        Other = 11,
        /// <summary>A notice after a write that succeeded: the file was no XML the library reads and was replaced.</summary>
        ReplacedUnreadable = 12,
        /// <summary>The folio already holds a drawing with this GUID.</summary>
        DuplicateGuid = 13,
        /// <summary>A data file without the folio element (or its files element) the call needs.</summary>
        NoFolio = 14,
        /// <summary>The record lacks what the call needs: a GUID or a drawing title.</summary>
        IncompleteRecord = 15,
        /// <summary>The file holds no such record (drawing, title frame, stamp or list).</summary>
        NoSuchRecord = 16,
        /// <summary>The file refers to entities its document type declares, which the library does not read.</summary>
        UsesDtdEntities = 17,
        /// <summary>The file is on a file system mounted read-only.</summary>
        ReadOnlyFileSystem = 18,
        /// <summary>A name or text XML cannot carry, or another failure of the XML layer (XmlCode says which).</summary>
        Xml = 100,
        /// <summary>The library refused the call's arguments.</summary>
        Argument = 101,
        /// <summary>The object's record is gone: its parent was read again or its list changed length.</summary>
        StaleHandle = 102,
    }

    /// <summary>A call of the library failed; the properties say why, as the library reported it.</summary>
    public class KestrixException : Exception
    {
        /// <summary>The cause code.</summary>
        public Cause Cause { get; }
        /// <summary>The file concerned, "" when none.</summary>
        public string FilePath { get; }
        /// <summary>The system's error as an errno number, 0 when none.</summary>
        public int SystemError { get; }
        /// <summary>For a file that is not well-formed: the line of the fault, from 1 (0 unknown).</summary>
        public long Line { get; }
        /// <summary>For a file that is not well-formed: the column, from 1 (0 unknown).</summary>
        public long Column { get; }
        /// <summary>For a locked file: how long the lock was waited for.</summary>
        public long WaitedMilliseconds { get; }
        /// <summary>For an XML failure: the 32-bit result code.</summary>
        public uint XmlCode { get; }

        /// <summary>An exception with this message and what the library said of the cause.</summary>
        public KestrixException(string message, Cause cause = Cause.None, string filePath = "", int systemError = 0,
                                long line = 0, long column = 0, long waitedMilliseconds = 0, uint xmlCode = 0)
            : base(message)
        {
            Cause = cause;
            FilePath = filePath ?? "";
            SystemError = systemError;
            Line = line;
            Column = column;
            WaitedMilliseconds = waitedMilliseconds;
            XmlCode = xmlCode;
        }

        // The exception for this thread's last failure; what names the call for a cause the library did not record.
        internal static KestrixException Last(string what)
        {
            var e = (Native.ErrorInfo)Marshal.PtrToStructure(Native.kx_last_error(), typeof(Native.ErrorInfo));
            var cause = (Cause)e.Cause;
            string message = Utf8.String(e.Message);
            if (message.Length == 0) message = what + " failed";
            string path = Utf8.String(e.Path);
            if (path.Length > 0 && message.IndexOf(path, StringComparison.Ordinal) < 0) message += " (" + path + ")";
            switch (cause)
            {
                case Cause.NoSuchFile: return new NoSuchFileException(message, path, e);
                case Cause.Locked: return new LockedException(message, path, e);
                case Cause.NotReadable: return new NotReadableException(message, path, e);
                case Cause.NotWellFormed: return new NotWellFormedException(message, path, e);
                case Cause.NotDataFile: return new NotDataFileException(message, path, e);
                case Cause.ChangedSinceRead: return new ChangedSinceReadException(message, path, e);
                case Cause.DiskRefused: return new DiskRefusedException(message, path, e);
                case Cause.PathRefused: return new PathRefusedException(message, path, e);
                case Cause.TooManyDrawings: return new TooManyDrawingsException(message, path, e);
                case Cause.NotWritable: return new NotWritableException(message, path, e);
                case Cause.DuplicateGuid: return new DuplicateGuidException(message, path, e);
                case Cause.NoFolio: return new NoFolioException(message, path, e);
                case Cause.IncompleteRecord: return new IncompleteRecordException(message, path, e);
                case Cause.NoSuchRecord: return new NoSuchRecordException(message, path, e);
                case Cause.UsesDtdEntities: return new UsesDtdEntitiesException(message, path, e);
                case Cause.ReadOnlyFileSystem: return new ReadOnlyFileSystemException(message, path, e);
                case Cause.Xml: return new XmlFailureException(message, path, e);
                case Cause.Argument: return new ArgumentRefusedException(message, path, e);
                case Cause.StaleHandle: return new StaleHandleException(message, path, e);
                default: return new KestrixException(message, cause, path, e.SystemError, e.Line, e.Column, e.WaitedMilliseconds, e.XmlCode);
            }
        }

        internal KestrixException(string message, string path, Native.ErrorInfo e)
            : this(message, (Cause)e.Cause, path, e.SystemError, e.Line, e.Column, e.WaitedMilliseconds, e.XmlCode) { }
    }

    /// <summary>The file (or its folder) is not there.</summary>
    public class NoSuchFileException : KestrixException { internal NoSuchFileException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>Another program or thread held the file locked for longer than the wait.</summary>
    public class LockedException : KestrixException { internal LockedException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The file could not be read.</summary>
    public class NotReadableException : KestrixException { internal NotReadableException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The file is not well-formed XML; Line and Column say where.</summary>
    public class NotWellFormedException : KestrixException { internal NotWellFormedException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>Well-formed XML, but not a data file.</summary>
    public class NotDataFileException : KestrixException { internal NotDataFileException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>Another program changed the file since the read: read again, redo the change, write again.</summary>
    public class ChangedSinceReadException : KestrixException { internal ChangedSinceReadException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The disk refused the write.</summary>
    public class DiskRefusedException : KestrixException { internal DiskRefusedException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The path is refused.</summary>
    public class PathRefusedException : KestrixException { internal PathRefusedException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The folio holds more drawings than the library reads or writes.</summary>
    public class TooManyDrawingsException : KestrixException { internal TooManyDrawingsException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The file may not be written.</summary>
    public class NotWritableException : KestrixException { internal NotWritableException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The folio already holds a drawing with this GUID.</summary>
    public class DuplicateGuidException : KestrixException { internal DuplicateGuidException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>A data file without the folio element the call needs.</summary>
    public class NoFolioException : KestrixException { internal NoFolioException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The record lacks what the call needs: a GUID or a drawing title.</summary>
    public class IncompleteRecordException : KestrixException { internal IncompleteRecordException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The file holds no such record.</summary>
    public class NoSuchRecordException : KestrixException { internal NoSuchRecordException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The file refers to entities its document type declares, which the library does not read.</summary>
    public class UsesDtdEntitiesException : KestrixException { internal UsesDtdEntitiesException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The file is on a file system mounted read-only (a kind of NotWritableException).</summary>
    public class ReadOnlyFileSystemException : NotWritableException { internal ReadOnlyFileSystemException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>A name or text XML cannot carry, or another failure of the XML layer.</summary>
    public class XmlFailureException : KestrixException { internal XmlFailureException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The library refused the call's arguments (an index out of range, a text that is not UTF-8).</summary>
    public class ArgumentRefusedException : KestrixException { internal ArgumentRefusedException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
    /// <summary>The object's record is gone (its parent was read again or its list changed length): fetch it again.</summary>
    public class StaleHandleException : KestrixException { internal StaleHandleException(string m, string p, Native.ErrorInfo e) : base(m, p, e) { } }
}
